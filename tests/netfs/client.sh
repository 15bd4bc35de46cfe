#!/bin/sh
# One machine of the network file-system test: mounts the share FS (smb or
# nfs) of SERVER, SMB with the options /payload/smb-options adds, waits for
# the other machine, then starts 8 runs of tarvel at once in it, waits for
# them and unmounts.  Each run's exit status goes to /run/netfs/exit-NAME-I.
#
#	client.sh NAME SERVER FS
set -u
name=$1 server=$2 fs=$3
mnt=/mnt/$name-$fs
mkdir -p "$mnt"
if [ "$fs" = smb ]; then
	mount -t cifs "//$server/log" "$mnt" -o "guest,vers=3.1.1$(cat /payload/smb-options)"
else
	mount -t nfs -o vers=4.2 "$server:/srv/nfs" "$mnt"
fi || { echo "netfs: $name: cannot mount $fs"; touch "/run/netfs/ready-$name"; exit 1; }
touch "/run/netfs/ready-$name"
while [ ! -e /run/netfs/go ]; do sleep 0.01; done
for i in 1 2 3 4 5 6 7 8; do
	(cd "$mnt" && /payload/tarvel >/dev/null; echo $? >"/run/netfs/exit-$name-$i") &
done
wait
umount "$mnt"
