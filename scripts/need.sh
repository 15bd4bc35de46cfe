#!/bin/sh
# Installs those of the Debian packages named that are missing, as root or
# through sudo.
#
#	sh scripts/need.sh PACKAGE...
set -eu
missing=""
for package in "$@"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
		missing="$missing $package"
done
[ -n "$missing" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$sudo apt-get install -y $missing ||
	{ $sudo apt-get update && $sudo apt-get install -y $missing; }
