#!/bin/sh
# Installs the Debian packages that the build and the tests need, when any is missing;
# with the argument "fuzz" also clang and libFuzzer for `make fuzz`.
set -eu
packages="cmake make g++ libgtest-dev libgmock-dev python3 python3-ezdxf gdal-bin"
if [ "${1:-}" = fuzz ]; then
  packages="$packages clang-14 libclang-rt-14-dev"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages:$missing (run as root, or install them with apt-get)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing
