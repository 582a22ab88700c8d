#!/bin/sh
# Installs the Debian packages that one use of the tree needs, when any is missing:
#   tools/install_deps.sh run      building the converter alone (make run)
#   tools/install_deps.sh test     building and running every test (make test; the default)
#   tools/install_deps.sh package  building the Debian packages (make package)
#   tools/install_deps.sh package-check  checking them with lintian (make package-check)
#   tools/install_deps.sh fuzz     building the fuzz targets with clang and libFuzzer (make fuzz)
set -eu
build="cmake make g++"
case "${1:-test}" in
  run) packages="$build" ;;
  # GDAL (libgdal-dev) for the batch command's geographic formats and gettext (msgfmt)
  # for its messages, locales for the Japanese locale its tests make; GoogleTest for the unit
  # tests; ezdxf and GDAL read the converted drawing back;
  # matplotlib renders it (tools/render_drawing.py); mandoc, groff and man check the manual pages;
  # the installation test makes the Debian packages (dpkg-dev and file, as for make package);
  # geopandas reads a .MBY file through the GDAL driver; gettext's msgfmt makes the batch
  # command's Japanese messages, which the locale ja_JP.UTF-8 (locales) shows.
  test) packages="$build libgdal-dev libgtest-dev libgmock-dev python3 python3-ezdxf python3-gdal python3-matplotlib python3-geopandas python3-shapely gdal-bin gettext locales mandoc groff man-db dpkg-dev file" ;;
  # The package holds the batch command too (GDAL). CPack's run-time dependency search
  # calls dpkg-shlibdeps (dpkg-dev) and file.
  package) packages="$build libgdal-dev gettext dpkg-dev file" ;;
  # Debian's package checker, for make package-check.
  package-check) packages="lintian" ;;
  # The fuzz targets are built without the tests, with clang 14 and its libFuzzer runtime.
  fuzz) packages="$build clang-14 libclang-rt-14-dev" ;;
  *) echo "usage: $0 [run|test|package|package-check|fuzz]" >&2; exit 2 ;;
esac
# The tests of plenta-convert's Japanese messages run under ja_JP.UTF-8, made from the
# locales package's sources when the system has not got it.
japanese_locale() {
  [ "${1:-test}" = test ] || return 0
  locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "no ja_JP.UTF-8 locale: as root, localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 (the tests fall back to LANGUAGE=ja)" >&2
    return 0
  fi
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
}
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  japanese_locale "${1:-test}"
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run as root, or install them with apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing
japanese_locale "${1:-test}"
