#!/bin/sh
# Installs the Debian packages the tests need when they are missing (as
# root, or through sudo), then builds tarvel and runs every test.
set -eu
cd "$(dirname "$0")/.."

packages="g++ cmake libgtest-dev faketime"

missing=""
for package in $packages; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
		missing="$missing $package"
done
if [ -n "$missing" ]; then
	sudo=""
	[ "$(id -u)" -eq 0 ] || sudo=sudo
	export DEBIAN_FRONTEND=noninteractive
	# shellcheck disable=SC2086
	$sudo apt-get install -y --no-install-recommends $missing ||
		{ $sudo apt-get update && $sudo apt-get install -y --no-install-recommends $missing; }
fi

cmake --preset default
cmake --build --preset default --parallel
ctest --preset default
