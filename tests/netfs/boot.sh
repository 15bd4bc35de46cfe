#!/bin/sh
# One boot of the network file-system test, run by netfs-test.service from
# the payload disk the host gives.  What a boot does depends on the boots
# before it:
#   1  two machines share an SMB and an NFS folder, 8 runs each at once,
#      (those /payload/shares names), in as many tries on each as
#      /payload/tries says; then the package is installed
#   2  the package's unit has logged this start: a header line; then the
#      package is installed again, as an upgrade
#   3  a later start that day: a time line, the log's owner and mode as
#      before the upgrade
#   4  the next day: an empty line and a header; then a FIFO in its place
#   5  the unit fails on the FIFO, and the boot completes; then the log
#      starts anew and is copied at each boot to an NFS and an SMB share,
#      mounted by fstab lines ordered after their servers
#   6  the shares mounted: the copies are the log; two machines, this one
#      and one with its own mount namespace, host name and log, copy to
#      both shares at once; startlog reads both in a share; two machines
#      of one name copy two logs at once, a reader finding one whole log
#      at every read; the report timer of the NFS share enabled and its
#      service run, its page and metrics whole, node exporter reading the
#      metrics; then the servers are masked
#   7  the shares absent: the boot completes, nothing is written into the
#      bare mount points, the copies are not failed; the servers return
#   8  the shares back: the copies are the whole log again; then the
#      machine is reinstalled: its log folder removed
#   9  the log begun afresh: the copies are the new log, and the old copy
#      of each share is kept whole in the machine's earlier/ folder
# Everything it reports goes to the console as "netfs: ..." lines.
set -u
state=/var/lib/netfs-boot
boot=$(($(cat "$state" 2>/dev/null || echo 0) + 1))
echo "$boot" >"$state"
sync
say() { echo "netfs: $*"; }
log=/var/log/tarvel/StartLog.txt
nfs=/srv/startlogs smb=/srv/startlogs-smb
copylog=/usr/libexec/tarvel/copylog

copy_unit() { echo "tarvel-copy@$(systemd-escape --path "$1").service"; }

# Waits until a share's copy is done with this boot: its condition looked
# at and no job of it left.
copied() {
	unit=$(copy_unit "$1")
	for i in $(seq 600); do
		if [ "$(systemctl show -P ConditionTimestampMonotonic "$unit")" != 0 ] &&
		    ! systemctl list-jobs --no-legend | grep -qF "$unit"; then
			return 0
		fi
		sleep 0.2
	done
	return 1
}

# For each share: mounted or absent; the copy whole (the log), other or
# none; its mode; the copy unit's state; what stands in the mount point.
copies() {
	for share in $nfs $smb; do
		name=${share##*/}
		copied "$share" || say "$name: the copy did not finish"
		if mountpoint -q "$share"; then mounted=mounted; else mounted=absent; fi
		copy=$share/$(uname -n)/StartLog.txt
		if cmp -s "$log" "$copy"; then copy_is=whole; elif [ -e "$copy" ]; then copy_is=other; else copy_is=none; fi
		say "copy $name $mounted $copy_is $(stat -c %a "$copy" 2>/dev/null || echo -)" \
		    "$(systemctl is-failed "$(copy_unit "$share")")" $(ls -A "$share")
		case $(systemctl is-failed "$(copy_unit "$share")") in
		inactive) ;;
		*) journalctl -b --no-pager -u "$(copy_unit "$share")" | tail -8 | sed 's/^/netfs:   /' ;;
		esac
	done
}

# Two machines copying to both shares at once: this one, and one with its
# own mount namespace, host name and log in the place of this one's.
two_machines() {
	mkdir -p /run/other
	(cd /run/other && /usr/bin/tarvel && /usr/bin/tarvel)
	for try in 1 2 3; do
		for share in $nfs $smb; do
			"$copylog" "$log" "$share" "$(uname -n)" &
			unshare --mount --uts sh -c "hostname other && mount --bind /run/other /var/log/tarvel &&
			    $copylog $log $share \$(uname -n)" &
		done
		wait
		for share in $nfs $smb; do
			if cmp -s "$log" "$share/$(uname -n)/StartLog.txt" && cmp -s /run/other/StartLog.txt "$share/other/StartLog.txt"; then
				say "two ${share##*/} try $try: ok"
			else
				say "two ${share##*/} try $try: FAIL: $(ls -lR "$share" | tr '\n' ' ')"
			fi
		done
	done
	say "machines $(startlog --machines --format=csv "$nfs" | cut -d, -f1 | tr '\n' ' ')"
	for share in $nfs $smb; do
		clones "$share"
	done
}

# Two machines of one name (cloned) copying two logs to a share at once,
# again and again, while a reader checks that every read is one whole log.
clones() {
	share=$1
	reads=0 bad=0
	(
		for try in $(seq 20); do
			"$copylog" "$log" "$share" clone 2>/run/clone-a & a=$!
			"$copylog" /run/other/StartLog.txt "$share" clone 2>/run/clone-b & b=$!
			wait $a || echo "a $try $(cat /run/clone-a)" >>/run/clone-failed
			wait $b || echo "b $try $(cat /run/clone-b)" >>/run/clone-failed
		done
	) &
	copies=$!
	while kill -0 $copies 2>/dev/null; do
		if cat "$share/clone/StartLog.txt" >/run/clone-read 2>/dev/null; then
			cmp -s /run/clone-read "$log" || cmp -s /run/clone-read /run/other/StartLog.txt || bad=$((bad + 1))
			reads=$((reads + 1))
		fi
	done
	wait $copies
	say "clones ${share##*/} $reads reads, $bad not a whole log, failed: $(cat /run/clone-failed 2>/dev/null | tr '\n' ' ')"
	rm -rf /run/clone-failed "${share:?}/clone"
}

# The central host's report of the NFS share: the timer enabled, its
# service run once as the timer would, the page and the metrics whole and
# the package's user's, node exporter's textfile collector reading them.
report() {
	unit=tarvel-report@$(systemd-escape --path "$nfs")
	systemctl enable --now "${unit}.timer" 2>&1 | grep -v '^Created symlink' | sed 's/^/netfs:   /'
	systemctl start "${unit}.service"
	say "report unit $(systemctl is-failed "${unit}.service") timer $(systemctl is-enabled "${unit}.timer")" \
	    "$(systemctl is-active "${unit}.timer")"
	out=/var/lib/tarvel/report/${unit#tarvel-report@}
	page=whole
	tail -c 8 "$out.html" 2>/dev/null | grep -q '</html>' || page=cut
	say "report page $page $(stat -c '%U %a' "$out.html" "$out.prom" 2>/dev/null | tr '\n' ' ')"
	say "report link $(readlink /var/lib/prometheus/node-exporter/tarvel-${unit#tarvel-report@}.prom)"
	for i in $(seq 100); do
		curl -sf http://127.0.0.1:9100/metrics >/run/metrics && break
		sleep 0.3
	done
	say "report scrape $(grep '^node_textfile_scrape_error' /run/metrics)"
	grep '^tarvel_last_start_time_seconds' /run/metrics | sed 's/.*machine="\([^"]*\)"} /\1 /' |
		while read -r machine seconds; do say "report last $machine $seconds"; done
	case $(systemctl is-failed "${unit}.service") in
	inactive) ;;
	*) journalctl -b --no-pager -u "${unit}.service" | tail -8 | sed 's/^/netfs:   /' ;;
	esac
}

shares() {
	# The other machine: its own network, over a veth pair, and its own
	# host name, which its NFS client is known by.
	ip netns add other
	ip link add veth-here type veth peer name veth-other
	ip link set veth-other netns other
	ip addr add 10.99.0.1/24 dev veth-here
	ip link set veth-here up
	ip netns exec other ip addr add 10.99.0.2/24 dev veth-other
	ip netns exec other ip link set veth-other up
	ip netns exec other ip link set lo up
	tries=$(cat /payload/tries)
	for fs in $(cat /payload/shares); do
		for try in $(seq "$tries"); do
			rm -rf /run/netfs /srv/$fs/StartLog.txt
			mkdir -p /run/netfs
			sh /payload/client.sh here 127.0.0.1 $fs &
			ip netns exec other unshare --uts sh -c "hostname other && sh /payload/client.sh other 10.99.0.1 $fs" &
			while [ ! -e /run/netfs/ready-here ] || [ ! -e /run/netfs/ready-other ]; do sleep 0.01; done
			touch /run/netfs/go
			wait
			file=/srv/$fs/StartLog.txt
			bytes=$(wc -c <"$file" 2>/dev/null || echo 0)
			nuls=$(($(wc -c <"$file" 2>/dev/null || echo 0) - $(tr -d '\000' <"$file" 2>/dev/null | wc -c)))
			lines=$(wc -l <"$file" 2>/dev/null || echo 0)
			headers=$(grep -c '^~' "$file" 2>/dev/null)
			odd=$(awk 'length($0) != 61' "$file" 2>/dev/null | wc -l)
			exits=$(cat /run/netfs/exit-* 2>/dev/null | tr '\n' ' ')
			zeros=$(cat /run/netfs/exit-* 2>/dev/null | grep -c '^0$')
			if [ "$bytes" -eq 992 ] && [ "$nuls" -eq 0 ] && [ "$lines" -eq 16 ] && [ "$headers" -eq 1 ] &&
			    [ "$odd" -eq 0 ] && [ "$zeros" -eq 16 ]; then
				say "$fs try $try: ok"
			else
				say "$fs try $try: FAIL: $lines lines, $bytes bytes, $nuls NUL bytes, $headers headers, $odd lines not 62 bytes, exits $exits"
				dmesg | grep -i -e cifs -e nfs | tail -5 | sed 's/^/netfs:   kernel: /'
			fi
			dmesg -C
		done
	done
}

case $boot in
2 | 3 | 4 | 6 | 7 | 8 | 9) say "log $(base64 -w0 "$log")" ;;
esac
case $boot in
2 | 3) say "owner $(stat -c '%U %G %a' "$log")" ;;
esac
case $boot in
1)
	shares
	dpkg -i /payload/tarvel_*.deb >/dev/null 2>&1 || say "dpkg -i failed"
	say "unit $(systemctl is-enabled tarvel.service)"
	;;
2)
	# An upgrade, between this boot and the next: the log as it was.
	dpkg -i /payload/tarvel_*.deb >/dev/null 2>&1 || say "dpkg -i again failed"
	;;
4)
	rm -f "$log"
	mkfifo "$log"
	;;
5)
	say "unit $(systemctl is-failed tarvel.service)"
	rm -f "$log" /srv/nfs/StartLog.txt /srv/smb/StartLog.txt
	mkdir -p "$nfs" "$smb"
	cat >>/etc/fstab <<FSTAB
127.0.0.1:/srv/nfs $nfs nfs4 vers=4.2,soft,timeo=20,retrans=1,nofail,x-systemd.after=nfs-server.service,x-systemd.mount-timeout=30s 0 0
//127.0.0.1/log $smb cifs guest,vers=3.1.1,nofail,x-systemd.after=smbd.service,x-systemd.mount-timeout=30s 0 0
FSTAB
	touch -d 2000-01-01 /etc/fstab
	systemctl enable "$(copy_unit "$nfs")" "$(copy_unit "$smb")" 2>&1 | sed 's/^/netfs:   /'
	;;
6)
	copies
	two_machines
	report
	systemctl mask nfs-server.service smbd.service >/dev/null 2>&1
	;;
7)
	copies
	systemctl unmask nfs-server.service smbd.service >/dev/null 2>&1
	;;
8)
	copies
	cp "$log" /var/lib/netfs-reinstalled
	rm -rf /var/log/tarvel
	;;
9)
	copies
	# "earlier SHARE FILES KEPT SAID": the files set aside, whether the
	# one is the log before the reinstall, whether the copy said so.
	for share in $nfs $smb; do
		earlier=$share/$(uname -n)/earlier
		kept=no
		for file in "$earlier"/StartLog-*.txt; do
			cmp -s "$file" /var/lib/netfs-reinstalled && kept=kept
		done
		said=no
		journalctl -b --no-pager -u "$(copy_unit "$share")" | grep -q "did not begin with this log: set aside as $earlier/StartLog-" &&
			said=said
		say "earlier ${share##*/} $(ls -A "$earlier" 2>/dev/null | wc -l) $kept $said"
	done
	;;
esac
say "boot $boot done"
sync
systemctl poweroff
