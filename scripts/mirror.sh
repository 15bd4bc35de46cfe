#!/bin/sh
# Prints the Debian mirror this machine's apt uses: the first URI of a
# "deb" entry for Debian's main archive, in deb822 sources or sources.list.
set -eu
for file in /etc/apt/sources.list.d/*.sources; do
	[ -r "$file" ] || continue
	awk '/^Types:/ { deb = / deb( |$)/ } /^URIs:/ && deb && $2 !~ /security/ { print $2; exit }' "$file"
done | head -1 | grep . && exit 0
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
	[ -r "$file" ] || continue
	awk '$1 == "deb" { uri = ($2 ~ /^\[/) ? $3 : $2; if (uri !~ /security/) { print uri; exit } }' "$file"
done | head -1 | grep . && exit 0
echo "mirror.sh: no Debian mirror in apt's sources" >&2
exit 1
