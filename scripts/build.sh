#!/bin/sh
# Builds tarvel and startlog in build/ (not the tests), installing what
# the build needs when it is missing (as root, or through sudo), and logs
# this start in ./StartLog.txt.
set -eu
cd "$(dirname "$0")/.."

sh scripts/need.sh -m "to build tarvel and startlog" g++ make cmake nlohmann-json3-dev

cmake --preset default
cmake --build --preset default --parallel --target tarvel startlog
./build/bin/tarvel
echo "logged this start in $(pwd)/StartLog.txt"
