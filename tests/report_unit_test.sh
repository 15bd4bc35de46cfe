#!/bin/bash
# The report timer's service run as systemd runs it, from its installed
# unit: every Exec line is read out of the file, split as systemd splits
# it, its %i and %f put in, and run in systemd's order, the report user's
# lines as that user (setpriv), root's as root, with /var/lib under a
# temporary root.  Then: what the report user may leave at INSTANCE.prom
# (a link, a hard link, a FIFO, a folder, a file too long...) reaches node
# exporter's folder as startlog's metrics or not at all, never blocking;
# an instance with \x2d, a space or letters outside ASCII publishes
# tarvel-INSTANCE.prom under its own name; the page and the metrics are
# each made whatever became of the other, and the unit's exit is the worse.
#
#	report_unit_test.sh BUILD_DIR SOURCE_DIR
#
# Needs root; makes the unit's user (useradd --system) when it is missing
# and removes it after.  Exits 77 (skipped) without root or the tools.
set -eu
build=$1
source=$2
skip() {
	echo "SKIP: $*"
	exit 77
}
fail() {
	echo "FAIL: $*"
	exit 1
}
[ "$(id -u)" -eq 0 ] || skip "needs root: it runs the unit's lines as its user and as root"
for tool in setpriv systemd-escape useradd userdel timeout cmp; do
	command -v "$tool" >/dev/null || skip "$tool is missing"
done

work=$(mktemp -d)
made_user=
cleanup() {
	rm -rf "$work"
	if [ -n "$made_user" ]; then
		userdel "$made_user" 2>/dev/null || true
		! getent group "$made_user" >/dev/null || groupdel "$made_user" 2>/dev/null || true
	fi
}
trap cleanup EXIT
chmod 755 "$work"

echo "the installed unit"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
unit=$work/prefix/lib/systemd/system/tarvel-report@.service
[ -f "$unit" ] || fail "no unit at $unit"
# The values of a setting, a line each.
setting() { sed -n "s/^$1=//p" "$unit"; }
user=$(setting User)
group=$(setting Group)
umask=$(setting UMask)
state=$(setting StateDirectory)
state_mode=$(setting StateDirectoryMode)
success=$(setting SuccessExitStatus | tr '\n' ' ')
[ -n "$user" ] && [ -n "$group" ] && [ -n "$state" ] || fail "the unit names no user, group or state folder"
if ! getent passwd "$user" >/dev/null; then
	useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
	made_user=$user
fi

root=$work/root
report=$root/var/lib/$state
textfiles=$root/var/lib/prometheus/node-exporter
mkdir -p "$root/var/lib" "$work/shares" "$work/secret"
chmod 700 "$work/secret"
# What node exporter's user may read and the report user may not.
secret=$work/secret/root-only
echo "secret-root-only-bytes 1" >"$secret"
chmod 600 "$secret"
# A file anyone may read, not the report user's.
public=$work/public
echo "public-bytes-of-root 1" >"$public"

# The share, a copy of the test fleet: clean (every log read: 0) or with a
# log of lines that are no log's (2).
fleet=$source/tests/reader/fleet
share() {
	mkdir -p "$1"
	cp -r "$fleet/office-pc" "$fleet/lab-server" "$fleet/kiosk-old" "$1/"
	[ "$2" = clean ] || cp -r "$fleet/bad" "$1/"
}

# Splits the command line $1 as systemd does into the array words, with
# %i as $instance and %f as $folder, and /var/lib under $root.  It takes
# only what a POSIX shell splits the same way: single quotes, no
# backslashes or double quotes outside them, $$ for a dollar sign.
split() {
	local line=$1 word rest outside
	outside=$(printf '%s\n' "$line" | sed "s/'[^']*'//g")
	rest=${line//'$$'/}
	case $line in *\\* | *\`*) fail "a command line this test cannot split: $line" ;; esac
	case $outside in *[!A-Za-z0-9_/.%@=+:,\ -]*) fail "a command line this test cannot split: $line" ;; esac
	case $rest in *'$'*) fail "a variable of systemd's in: $line" ;; esac
	eval "set -- $line"
	words=()
	for word; do
		rest=${word//'%i'/}
		rest=${rest//'%f'/}
		case $rest in *%*) fail "a % this test does not know in: $word" ;; esac
		word=${word//'$$'/'$'}
		word=${word//'%i'/"$instance"}
		word=${word//'%f'/"$folder"}
		case $word in /var/lib/*) word=$root$word ;; esac
		case $word in "$root"/* | "$work"/*) ;; */var/lib/*) fail "this host's /var/lib in: $word" ;; esac
		words+=("$word")
	done
}

# The unit's EnvironmentFile= settings for $instance, as systemd reads
# them: each file that is there in turn (- where it may be missing), its
# KEY=VALUE lines but comments, a later one winning; in the array environ.
environ_of() {
	local file line
	environ=()
	while IFS= read -r file; do
		file=${file#-}
		file=${file//'%i'/"$instance"}
		[ -f "$file" ] || continue
		while IFS= read -r line; do
			case $line in '' | '#'*) continue ;; esac
			environ+=("$line")
		done <"$file"
	done < <(setting EnvironmentFile)
}

# Runs the unit's KEY lines in turn, as systemd would: + as root, the others
# as the unit's user; - ignores a failure, SuccessExitStatus= counts for
# ExecStart= alone.  Their status: 0, or the first failure's.  Each line's
# standard error goes to $work/said; a line that runs out of LIMIT seconds
# fails the test.  The ExecStart= lines' own exits are added to exits.
run() {
	local key=$1 limit=$2 line prefix status result=0
	while IFS= read -r line; do
		prefix=${line%%[!@+!:-]*}
		line=${line#"$prefix"}
		split "$line"
		environ_of
		status=0
		if [ "${prefix#*+}" != "$prefix" ]; then
			(cd / && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ${environ[@]+"${environ[@]}"} timeout "$limit" \
				"${words[@]}") 2>>"$work/said" ||
				status=$?
		else
			(cd / && umask "$umask" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ${environ[@]+"${environ[@]}"} \
				timeout "$limit" setpriv --reuid="$user" --regid="$group" --clear-groups -- "${words[@]}") 2>>"$work/said" ||
				status=$?
		fi
		[ "$status" -ne 124 ] || fail "$key= blocked: $line"
		[ "$key" != ExecStart ] || exits="$exits$status "
		[ "$key" != ExecStart ] || case " $success " in *" $status "*) status=0 ;; esac
		[ "$status" -eq 0 ] || [ "${prefix#*-}" != "$prefix" ] || { result=$status && break; }
	done < <(setting "$key")
	return "$result"
}

# The unit's run for $instance on $folder: its main lines, then what the
# report user leaves ($1, a command run after them), then the lines after
# them.  Sets main (the main lines' status: 0 a success) and after (the
# others').
run_unit() {
	: >"$work/said"
	exits=
	main=0
	run ExecStartPre 60 && run ExecStart 120 || main=$?
	eval "$1"
	after=0
	[ "$main" -ne 0 ] || run ExecStartPost 20 || after=$?
	run ExecStopPost 20 || after=$?
}

# The folders as systemd leaves them for a run, node exporter's holding
# what an earlier run published ($1: file; stale, with the temporary file
# of a run killed before its rename), or the link of the unit before this
# one (link), or nothing.
fresh() {
	rm -rf "$root/var/lib"
	mkdir -p "$textfiles" "$report"
	chown "$user:$group" "$report"
	chmod "${state_mode:-0755}" "$report"
	published=$textfiles/tarvel-$instance.prom
	case $1 in
	link) ln -s "$report/$instance.prom" "$published" ;;
	file | stale)
		echo "an earlier run's metrics 1" >"$published"
		touch -d @1000000000 "$published"
		;;
	esac
	if [ "$1" = stale ]; then
		echo "a killed run's metrics 1" >"$textfiles/.tarvel-0123456789ab.tmp"
		touch -d '-2 minutes' "$textfiles/.tarvel-0123456789ab.tmp"
	fi
}
as_user() { setpriv --reuid="$user" --regid="$group" --clear-groups -- sh -c "$1" sh "$report/$instance.prom"; }
mtime() { stat -c %.9Y "$1"; }
said() { tr '\n' ' ' <"$work/said"; }

# Whether node exporter's folder holds only the file published from $1,
# regular, root's, 644, the same bytes and time.
published_from() {
	local names
	names=$(cd "$textfiles" && ls -A)
	[ "$names" = "tarvel-$instance.prom" ] || fail "$label: node exporter's folder holds: $names"
	[ ! -L "$published" ] && [ -f "$published" ] || fail "$label: tarvel-$instance.prom is not a regular file"
	[ "$(stat -c '%U %a %h' "$published")" = "root 644 1" ] ||
		fail "$label: tarvel-$instance.prom is $(stat -c '%U %a %h' "$published")"
	cmp -s "$1" "$published" || fail "$label: the published metrics are not the report's"
	[ "$(mtime "$published")" = "$(mtime "$1")" ] ||
		fail "$label: published dated $(mtime "$published"), the metrics $(mtime "$1")"
}

echo "what the report user leaves at INSTANCE.prom"
folder=$work/shares/start-logs
share "$folder" clean
instance=$(systemd-escape --path "$folder")
# name | what stands at tarvel-INSTANCE.prom before | what is left at
# INSTANCE.prom after startlog, a command | what the message says, or
# "published"
while IFS='|' read -r label before leave expect; do
	fresh "$before"
	echo "  $label"
	start=$(date +%s)
	run_unit "$leave"
	[ "$main" -eq 0 ] || fail "$label: the main lines exited $main: $(said)"
	[ $(($(date +%s) - start)) -lt 20 ] || fail "$label: the run took $(($(date +%s) - start)) seconds"
	! grep -rqF -e secret-root-only -e public-bytes "$textfiles" || fail "$label: another file's bytes published"
	if [ "$expect" = published ]; then
		[ "$after" -eq 0 ] || fail "$label: publishing failed ($after): $(said)"
		published_from "$report/$instance.prom"
		continue
	fi
	[ "$after" -ne 0 ] || fail "$label: published without a failure"
	grep -qF -e "$expect" "$work/said" || fail "$label: said '$(said)', not '$expect'"
	[ "$(cd "$textfiles" && ls -A)" = "tarvel-$instance.prom" ] ||
		fail "$label: node exporter's folder holds $(cd "$textfiles" && ls -A)"
	[ "$(cat "$published")" = "an earlier run's metrics 1" ] && [ "$(stat -c %Y "$published")" = 1000000000 ] ||
		fail "$label: the earlier metrics were not kept"
done <<EOF
startlog's file, the old unit's link in node exporter's folder|link|as_user 'touch -d 2001-02-03T04:05:06.123456789Z "\$1"'|published
startlog's file over an earlier one and a killed run's|stale|:|published
a symbolic link to a file of root's alone|file|as_user 'ln -sf "$secret" "\$1"'|a symbolic link
a symbolic link to a file anyone reads|file|as_user 'ln -sf "$public" "\$1"'|a symbolic link
a hard link to a file of root's alone|file|ln -f "$secret" "$report/$instance.prom"|Permission denied
a hard link to a file anyone reads|file|ln -f "$public" "$report/$instance.prom"|a file of 2 names
a second name of its own file|file|as_user 'ln "\$1" "\$1.also"'|a file of 2 names
a file anyone reads, root's|file|rm "$report/$instance.prom" && cp "$public" "$report/$instance.prom"|not $user's own file
a FIFO|file|as_user 'rm "\$1" && mkfifo "\$1"'|not a regular file
a folder|file|as_user 'rm "\$1" && mkdir "\$1"'|not a regular file
nothing|file|as_user 'rm "\$1"'|No such file
a file one byte over 64 MiB|file|as_user 'truncate -s 67108865 "\$1"'|longer than 64 MiB
a file of 64 MiB|file|as_user 'truncate -s 67108864 "\$1"'|published
EOF

echo "instances: each published under its own name"
for name in start-logs 'start logs' 'stärt-lögs' 'as given: a b-ä'; do
	folder=$work/shares/$name
	share "$folder" clean
	case $name in
	'as given: '*) instance=${name#as given: } ;;  # no name systemd makes, but as it comes
	*) instance=$(systemd-escape --path "$folder") ;;
	esac
	label=$instance
	echo "  $instance"
	fresh none
	run_unit :
	[ "$main" -eq 0 ] && [ "$after" -eq 0 ] || fail "$instance: exited $main, then $after: $(said)"
	[ -f "$report/$instance.html" ] || fail "$instance: no page at $instance.html: $(cd "$report" && ls -A)"
	published_from "$report/$instance.prom"
done

echo "the page and the metrics: each made, the worse exit the unit's"
# share | what is in the way | the main lines' exit | page made | metrics
# made | published
while read -r kind obstacle status page metrics publish; do
	folder=$work/shares/exit-$kind
	[ -d "$folder" ] || share "$folder" "$kind"
	instance=$(systemd-escape --path "$folder")
	label="$kind share, $obstacle in the way"
	echo "  $label"
	fresh none
	case $obstacle in
	page) as_user 'mkdir "${1%.prom}.html"' ;;
	metrics) as_user 'mkdir "$1"' ;;
	esac
	run_unit :
	[ "$exits" = "$status " ] || fail "$label: exited $exits, not $status: $(said)"
	case $status in 0 | 2) [ "$main" -eq 0 ] ;; *) [ "$main" -ne 0 ] ;; esac || fail "$label: the unit's result: $main"
	made=no
	[ ! -f "$report/$instance.html" ] || made=yes
	[ "$made" = "$page" ] || fail "$label: page made: $made"
	made=no
	[ ! -f "$report/$instance.prom" ] || made=yes
	[ "$made" = "$metrics" ] || fail "$label: metrics made: $made"
	if [ "$publish" = yes ]; then
		[ "$after" -eq 0 ] || fail "$label: not published: $(said)"
		published_from "$report/$instance.prom"
	else
		[ "$after" -ne 0 ] && [ -z "$(cd "$textfiles" && ls -A)" ] || fail "$label: published"
	fi
done <<EOF
clean nothing 0 yes yes yes
bad nothing 2 yes yes yes
bad page 1 no yes yes
clean metrics 1 yes no no
bad metrics 1 yes no no
EOF

echo "the settings: the fleet's zone and inventory, for every fleet and for one"
# Every fleet in UTC with no inventory; this one in Berlin with an
# inventory naming a machine that never sent a log.
settings=$work/prefix/etc/tarvel
[ -f "$settings/report.conf" ] || fail "no commented settings file installed"
! grep -q '^[^#]' "$settings/report.conf" || fail "report.conf sets something: $(grep '^[^#]' "$settings/report.conf")"
folder=$work/shares/zoned
share "$folder" clean
instance=$(systemd-escape --path "$folder")
printf 'office-pc\nlab-server\nkiosk-old\nghost-pc\n' >"$work/computers.txt"
chmod 644 "$work/computers.txt"
printf 'TZ=UTC\n' >"$settings/report.conf"
printf '# this fleet\nTZ=Europe/Berlin\nINVENTORY=%s\n' "$work/computers.txt" >"$settings/report-$instance.conf"
fresh none
run_unit :
[ "$main" -eq 0 ] || fail "settings: the unit failed: $(said)"
grep -q 'machine="ghost-pc"' "$report/$instance.prom" || fail "settings: the inventory's machine is not in the metrics"
grep -q 'ghost-pc' "$report/$instance.html" || fail "settings: the inventory's machine is not on the page"
grep -q 'zone="Europe/Berlin"} 1$' "$report/$instance.prom" || fail "settings: the metrics do not say their zone"
zoned=$(grep '^tarvel_last_start_time_seconds.*office-pc' "$report/$instance.prom")
rm "$settings/report-$instance.conf"
fresh none
run_unit :
utc=$(grep '^tarvel_last_start_time_seconds.*office-pc' "$report/$instance.prom")
! grep -q 'ghost-pc' "$report/$instance.prom" || fail "settings: one fleet's inventory read for another"
[ "$((${utc##* } - ${zoned##* }))" -eq 3600 ] || fail "settings: Berlin's last start $zoned, UTC's $utc"
rm "$settings/report.conf"

echo "ok"
