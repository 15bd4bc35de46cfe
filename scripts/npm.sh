#!/bin/sh
# Installs the checkers the report page's test runs, the Nu Html Checker
# and axe-core, at the versions tests/npm/package-lock.json pins, into
# FOLDER (build/npm unless given).  Their install scripts are not run: the
# checker runs on Debian's Java.
#
#	sh scripts/npm.sh [FOLDER]
set -eu
cd "$(dirname "$0")/.."
folder=${1:-build/npm}
mkdir -p "$folder"
cp tests/npm/package.json tests/npm/package-lock.json "$folder/"
npm ci --prefix "$folder" --ignore-scripts --no-audit --no-fund
