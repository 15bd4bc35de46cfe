#!/bin/sh
# One boot of the network file-system test, run by netfs-test.service from
# the payload disk the host gives.  What a boot does depends on the boots
# before it:
#   1  two machines share an SMB and an NFS folder, 8 runs each at once,
#      (those /payload/shares names), in as many tries on each as
#      /payload/tries says; then the package is installed
#   2  the package's unit has logged this start: a header line
#   3  a later start that day: a time line
#   4  the next day: an empty line and a header; then a FIFO in its place
#   5  the unit fails on the FIFO, and the boot completes
# Everything it reports goes to the console as "netfs: ..." lines.
set -u
state=/var/lib/netfs-boot
boot=$(($(cat "$state" 2>/dev/null || echo 0) + 1))
echo "$boot" >"$state"
sync
say() { echo "netfs: $*"; }
log=/var/log/tarvel/StartLog.txt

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
1)
	shares
	dpkg -i /payload/tarvel_*.deb >/dev/null 2>&1 || say "dpkg -i failed"
	say "unit $(systemctl is-enabled tarvel.service)"
	;;
2 | 3 | 4)
	say "log $(base64 -w0 "$log")"
	if [ "$boot" -eq 4 ]; then
		rm -f "$log"
		mkfifo "$log"
	fi
	;;
5)
	say "unit $(systemctl is-failed tarvel.service)"
	;;
esac
say "boot $boot done"
sync
systemctl poweroff
