#!/bin/sh
# Installs the Debian packages the tests need when they are missing (as
# root, or through sudo), then builds tarvel and runs every test: once as
# released, once with every program under AddressSanitizer and
# UndefinedBehaviorSanitizer, with a bounded fuzzing run.  The Windows
# build, cross-built with mingw-w64, and the DOS build come first: the
# first run tests them under Wine and DOSBox.
set -eu
cd "$(dirname "$0")/.."

packages="g++ cmake libgtest-dev nlohmann-json3-dev python3 librsvg2-bin faketime strace locales e2fsprogs clang-14 libclang-rt-14-dev attr
	dpkg-dev debhelper lintian file mandoc systemd g++-mingw-w64-x86-64-posix wine wine64 dosbox"

# shellcheck disable=SC2086
sh scripts/need.sh $packages

cmake --preset windows
cmake --build --preset windows --parallel
cmake --preset dos
cmake --build --preset dos --parallel
for preset in default sanitize; do
	cmake --preset $preset
	cmake --build --preset $preset --parallel
	ctest --preset $preset
done
