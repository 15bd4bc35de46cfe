#!/bin/sh
# Takes the programs of Debian packages without installing them, for the
# tests: installing prometheus or prometheus-node-exporter would start
# their servers wherever systemd runs.  Each PACKAGE is fetched and
# unpacked into FOLDER once.
#
#	sh scripts/unpack.sh FOLDER PACKAGE...
set -eu
folder=$1
shift
mkdir -p "$folder/debs"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
for package in "$@"; do
	[ -e "$folder/debs/$package.unpacked" ] && continue
	echo "unpacking $package into $folder (not installed: no server started)"
	(cd "$folder/debs" && rm -f "${package}"_*.deb &&
		{ apt-get download "$package" 2>/dev/null ||
			{ $sudo apt-get update >/dev/null && apt-get download "$package"; }; })
	dpkg-deb -x "$folder/debs/${package}"_*.deb "$folder"
	touch "$folder/debs/$package.unpacked"
done
