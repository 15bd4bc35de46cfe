#!/bin/sh
# Makes the Debian 12 system the network file-system tests boot, once:
# debootstrap with a kernel, systemd, Samba, the kernel NFS server and the
# clients of both, and node exporter with curl to read it, in a raw ext4 image with the kernel and initrd beside
# it.  A second call finds the image and does nothing.
#
#	image.sh FOLDER		makes FOLDER/base.img, vmlinuz and initrd.img
set -eu
folder=$1
top=$(cd "$(dirname "$0")/../.." && pwd)
[ -s "$folder/base.img" ] && [ -s "$folder/vmlinuz" ] && [ -s "$folder/initrd.img" ] && exit 0
mirror=$(sh "$top/scripts/mirror.sh")
mkdir -p "$folder"
root=$folder/root
rm -rf "$root" "$folder/base.img"
echo "netfs: a Debian 12 system from $mirror, once (a few minutes)"
debootstrap --variant=minbase \
	--include=linux-image-amd64,systemd-sysv,samba,cifs-utils,nfs-kernel-server,iproute2,procps,prometheus-node-exporter,curl \
	bookworm "$root" "$mirror" >"$folder/debootstrap.log" 2>&1 ||
	{ tail -20 "$folder/debootstrap.log"; exit 1; }

# The console, no password, and the servers on their defaults apart from
# guest access to the SMB share.
echo "netfs" >"$root/etc/hostname"
printf '/dev/vda / ext4 rw 0 1\n/dev/vdb /payload ext4 rw,nofail 0 2\n' >"$root/etc/fstab"
# Older than any clock the tests boot with, so systemd never finds it newer.
touch -d 2000-01-01 "$root/etc/fstab"
mkdir -p "$root/payload" "$root/srv/smb" "$root/srv/nfs"
cat >>"$root/etc/samba/smb.conf" <<'SMB'

[log]
   path = /srv/smb
   guest ok = yes
   read only = no
   force user = root
SMB
sed -i 's/^\[global\]$/[global]\n   map to guest = Bad User/' "$root/etc/samba/smb.conf"
echo "/srv/nfs *(rw,sync,no_subtree_check,no_root_squash)" >>"$root/etc/exports"
# What the host boots the system with, and the test that runs in it.
cat >"$root/etc/systemd/system/netfs-test.service" <<'UNIT'
[Unit]
Description=The test the host gave this boot
After=tarvel.service smbd.service nfs-server.service payload.mount
Wants=smbd.service nfs-server.service
RequiresMountsFor=/payload

[Service]
Type=oneshot
ExecStart=/bin/sh /payload/boot.sh
StandardOutput=tty
StandardError=tty
TTYPath=/dev/ttyS0

[Install]
WantedBy=multi-user.target
UNIT
ln -s /etc/systemd/system/netfs-test.service "$root/etc/systemd/system/multi-user.target.wants/netfs-test.service"
# No getty on the console: the test writes there.
ln -sf /dev/null "$root/etc/systemd/system/serial-getty@ttyS0.service"
cp "$(ls "$root"/boot/vmlinuz-* | tail -1)" "$folder/vmlinuz"
cp "$(ls "$root"/boot/initrd.img-* | tail -1)" "$folder/initrd.img"
rm -rf "$root"/var/cache/apt/archives/*.deb
mkfs.ext4 -q -F -L netfs -d "$root" "$folder/base.img" 3G
rm -rf "$root"
