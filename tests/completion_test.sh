#!/bin/bash
# The bash completions of startlog and tarvel, loaded as bash-completion
# loads them: each line as typed, split into words as readline splits it,
# and the words offered.
#
#	completion_test.sh COMPLETIONS_DIR
set -u
dir=$1
completion=/usr/share/bash-completion/bash_completion
[ -r "$completion" ] || { echo "SKIP: bash-completion is missing"; exit 77; }
# shellcheck disable=SC1090
. "$completion"
. "$dir/startlog"
. "$dir/tarvel"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && mkdir logs && touch logs/days.svg logs/StartLog.txt
failed=0

# case EXPECTED LINE WORD...: LINE split into the WORDs offers EXPECTED,
# the words joined by "|"
case_() {
	local expected=$1
	COMP_LINE=$2
	COMP_POINT=${#COMP_LINE}
	shift 2
	COMP_WORDS=("$@")
	COMP_CWORD=$(($# - 1))
	COMPREPLY=()
	"_$1" 2>/dev/null
	local got
	got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
	if [ "$got" = "$expected" ]; then
		echo "ok: $COMP_LINE"
	else
		echo "FAIL: $COMP_LINE: offered '$got', not '$expected'"
		failed=1
	fi
}

case_ '--calendar-hours=|--calendar=|--count=' 'startlog --c' startlog --c
case_ '--machines|--max-log-size=|--max-machines=' 'startlog --m' startlog --m
case_ '--max-log-size=|--max-machines=' 'startlog --max' startlog --max
case_ 'csv' 'startlog --format=c' startlog --format = c
case_ 'csv|json|prometheus|text' 'startlog --format ' startlog --format ''
case_ '--report=' 'startlog --r' startlog --r
case_ '--inventory=' 'startlog --i' startlog --i
case_ '--jobs=' 'startlog --j' startlog --j
case_ '' 'startlog --jobs=' startlog --jobs = ''
case_ 'weekday' 'startlog --count=w' startlog --count = w
case_ 'day|hour|month|weekday|year' 'startlog --count=' startlog --count = ''
case_ '' 'startlog --since=2' startlog --since = 2
case_ '' 'startlog --quiet ' startlog --quiet ''
case_ 'logs/days.svg' 'startlog --calendar=logs/d' startlog --calendar = logs/d
case_ 'logs/StartLog.txt|logs/days.svg' 'startlog logs/' startlog logs/
case_ 'logs' 'startlog --machines l' startlog --machines l
case_ '-?|-h|/?|/h' 'tarvel ' tarvel ''
case_ '/?|/h' 'tarvel /' tarvel /
exit $failed
