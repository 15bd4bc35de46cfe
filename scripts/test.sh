#!/bin/sh
# Installs the Debian packages the tests need when they are missing (as
# root, or through sudo), then builds tarvel and runs every test: once as
# released, once with every program under AddressSanitizer and
# UndefinedBehaviorSanitizer, with a bounded fuzzing run, and startlog's
# workers under ThreadSanitizer.  The Windows
# build, cross-built with mingw-w64, and the DOS build come first: the
# first run tests them under Wine and DOSBox.
set -eu
cd "$(dirname "$0")/.."

heading() { printf '\n=== %s\n\n' "$*"; }

heading "packages"
echo "On a bare Debian 12, after scripts/build.sh, this installs about 590 packages"
echo "(some 560 MB to fetch, 2.8 GB on disk); apt-get may also upgrade installed"
echo "packages that these depend on."
sh scripts/need.sh -m "to build tarvel and startlog" g++ make cmake nlohmann-json3-dev
sh scripts/need.sh -m "for the tests (GoogleTest, a frozen clock, injected faults, file systems)" \
	libgtest-dev python3 librsvg2-bin fonts-dejavu-core faketime strace locales e2fsprogs attr file
sh scripts/need.sh -m "for the report page in a real browser" chromium chromium-driver python3-selenium
sh scripts/need.sh -m "for the report page's checkers (Java, and npm to fetch them)" default-jre-headless
# A Node.js of another origin carries its own npm, and Debian's npm would
# conflict with it.
command -v npm >/dev/null || sh scripts/need.sh -m "to fetch the report page's checkers" npm
sh scripts/need.sh -m "for the sanitizer build and the fuzzer" clang-14 libclang-rt-14-dev
sh scripts/need.sh -m "for the install and package tests" dpkg-dev debhelper lintian mandoc systemd bash-completion
sh scripts/need.sh -m "for the Windows build, its installer and Wine to run them" \
	g++-mingw-w64-x86-64-posix wine wine64 wixl msitools
sh scripts/need.sh -m "for DOSBox to run the DOS build" dosbox
sh scripts/need.sh -m "for a Debian 12 system under QEMU with SMB and NFS servers, and the package at boot" \
	qemu-system-x86 qemu-utils debootstrap

# Not installed: that would start Prometheus and node exporter here.
sh scripts/unpack.sh build/programs prometheus prometheus-node-exporter

heading "Windows build (build-windows/)"
cmake --preset windows
cmake --build --preset windows --parallel
cmake --build --preset windows --target msi
heading "DOS build (build-dos/)"
cmake --preset dos
cmake --build --preset dos --parallel
heading "release build and its tests (build/)"
cmake --preset default -DBUILD_TESTING=ON
sh scripts/npm.sh build/npm
cmake --build --preset default --parallel
# Not yet SMB mounted with leases (label netfs-smb): the kernel's client
# then lets two machines hold the lock at once now and then.
ctest --preset default -LE netfs-smb
heading "sanitizer build and its tests (build-sanitize/)"
cmake --preset sanitize -DBUILD_TESTING=ON
cmake --build --preset sanitize --parallel
ctest --preset sanitize
heading "startlog under ThreadSanitizer: its workers, its rooms' tests and the records (build-tsan/)"
cmake --preset tsan
cmake --build --preset tsan --parallel
ctest --preset tsan
