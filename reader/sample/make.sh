#!/bin/sh
# Writes the sample fleet's logs, three machines of the kinds makelog.py
# knows, one of them running for more than a year.  Run from the top of the
# source tree.
set -eu
for machine in office-pc lab-server reception-kiosk; do
	mkdir -p "reader/sample/$machine"
done
python3 bench/makelog.py sample 365 2026-12-22 reader/sample/office-pc/StartLog.txt office
python3 bench/makelog.py sample 660 2026-12-23 reader/sample/lab-server/StartLog.txt server
python3 bench/makelog.py sample 190 2026-12-23 reader/sample/reception-kiosk/StartLog.txt kiosk
