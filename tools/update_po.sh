#!/bin/sh
# Brings the message catalogue's sources up to date with the code: the template
# po/plenta-convert.pot from the texts marked translated() and translatable() in
# src/batch, src/geo and src/host, and each po/LANG.po merged with it (new texts untranslated,
# changed ones marked fuzzy). Needs gettext.
set -eu
cd "$(dirname "$0")/.."
# The product's sources only: a unit test's texts are no messages of the command.
sources=$(ls src/batch/*.cpp src/batch/*.h src/geo/*.cpp src/geo/*.h src/host/*.cpp src/host/*.h | grep -v '_test\.cpp$')
# shellcheck disable=SC2086
xgettext --from-code=UTF-8 --language=C++ --keyword=translated --keyword=translatable \
  --no-wrap --sort-by-file --package-name=plenta-convert --no-location \
  -o po/plenta-convert.pot $sources
for po in po/*.po; do
  msgmerge --quiet --update --backup=none --no-wrap "$po" po/plenta-convert.pot
done
