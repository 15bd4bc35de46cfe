#!/bin/sh
# Installs those of the Debian packages named that are missing, as root or
# through sudo, and says which first.
#
#	sh scripts/need.sh [-m WHY] PACKAGE...
#
# WHY, when given, is printed with the packages: what they are for.
set -eu
why=""
if [ "${1:-}" = "-m" ]; then
	why=$2
	shift 2
fi
missing=""
for package in "$@"; do
	dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
		missing="$missing $package"
done
[ -n "$missing" ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing${why:+ $why}:$missing"
export DEBIAN_FRONTEND=noninteractive
# shellcheck disable=SC2086
$sudo apt-get install -y $missing ||
	{ $sudo apt-get update && $sudo apt-get install -y $missing; }
