#!/bin/sh
# A fresh Wine prefix for one run of the Windows tests, booted once, with
# its wineserver kept running for them; stopped afterwards.
#
#	wine_prefix.sh start|stop PREFIX
set -eu
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case $1 in
start)
	wineserver -k 2>/dev/null || true
	rm -rf "$WINEPREFIX"
	# Nothing Wine leaves running may hold the test runner's output open.
	wineboot --init </dev/null >/dev/null 2>&1
	wineserver -w
	wineserver -p </dev/null >/dev/null 2>&1
	# Start Wine's services now, so that no test's run starts them.
	wine cmd /c exit </dev/null >/dev/null 2>&1
	;;
stop)
	wineserver -k 2>/dev/null || true
	;;
esac
