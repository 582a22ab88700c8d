#!/bin/sh
# Builds the web page into BUILD_DIR/page (make web: build-web/page/index.html):
#   tools/build_web.sh BUILD_DIR [JOBS]
# Debian's emscripten runs its JavaScript tools on the node it finds with the Debian
# packages' modules (node-acorn in /usr/share/nodejs), which a node from elsewhere does
# not look in by itself.
set -eu
dir="$(realpath -m "$1")"
jobs="${2:-4}"
cd "$(dirname "$0")/.."
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$dir" -j "$jobs"
