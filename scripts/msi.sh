#!/bin/sh
# Builds tarvel-VERSION-x64.msi from the Windows build: the programs, the
# manuals as HTML (their footer saying VERSION), the Group Policy template
# and the licence staged beside dist/tarvel.wxs, the package made by wixl,
# then what wixl cannot write added with msibuild: the PATH entry (the
# Environment table and its two actions), the log folder's permissions,
# the settings kept from an earlier install and removed whole on
# uninstall, a rebuilt package of the same version taking its
# predecessor's place, each program's version from its own version
# resource, and the service vital.
#
#	msi.sh VERSION BINDIR SOURCEDIR OUTPUT.msi
set -eu
version=$1 bin=$2 source=$3 output=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp "$bin/tarvel.exe" "$bin/startlog.exe" "$bin/tarvel-service.exe" "$source/dist/tarvel.wxs" \
	"$source/dist/windows/tarvel.admx" "$source/dist/windows/en-US/tarvel.adml" "$stage/"
# The version the package is given is the one its manuals say.
for page in tarvel.1 startlog.1 tarvel-service.8; do
	sed "s/^\.Os .*/.Os tarvel $version/" "$source/man/$page" >"$stage/$page"
	mandoc -T html -O style=none "$stage/$page" >"$stage/${page%.*}.html"
done
# The licence as Windows' Notepad shows it.
sed 's/$/\r/' "$source/LICENSE" >"$stage/License.txt"

msi=$stage/tarvel.msi
(cd "$stage" && wixl -a x64 -D Version="$version" -o tarvel.msi tarvel.wxs)

table() {
	printf '%s\n' "$@" >"$stage/$(echo "$3" | cut -f1).idt"
	msibuild "$msi" -i "$stage/$(echo "$3" | cut -f1).idt"
}
tab=$(printf '\t')
# tarvel's folder first on the system PATH, and only that part removed on
# uninstall.  First, not last: an entry appended leaves its ';' behind when
# removed, and an upgrade or a reinstall removes and adds it again, so
# empty entries pile up, and a console then finds no program on PATH at
# all.  Ahead of the system's folders it shadows nothing: the folder
# holds tarvel.exe, startlog.exe, tarvel-service.exe, the manuals, the
# licence and the policy template, none a name a system command has.
table "Environment${tab}Name${tab}Value${tab}Component_" "s72${tab}l255${tab}L255${tab}s72" \
	"Environment${tab}Environment" "PATH${tab}=-*PATH${tab}[INSTALLDIR];[~]${tab}Programs"
# The log's folder: the service (SYSTEM) and Administrators write it,
# users read it; nothing inherited from ProgramData.
table "MsiLockPermissionsEx${tab}LockObject${tab}Table${tab}SDDL${tab}Condition" \
	"s72${tab}s72${tab}s32${tab}s0${tab}S255" "MsiLockPermissionsEx${tab}MsiLockPermissionsEx" \
	"LogFolderAccess${tab}LOGDIR${tab}CreateFolder${tab}D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)${tab}"

# The settings found by AppSearch (50) come back where none is given on
# the command line, before the folders are resolved.
for sequence in InstallExecuteSequence InstallUISequence; do
	msibuild "$msi" -q "INSERT INTO \`$sequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepLogDir', 'SAVED_LOGDIR AND NOT LOGDIR', 51)"
	msibuild "$msi" -q "INSERT INTO \`$sequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepShare', 'SAVED_SHARE AND NOT SHARE', 52)"
	msibuild "$msi" -q "INSERT INTO \`$sequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('KeepShareWait', 'SAVED_SHAREWAIT AND NOT SHAREWAIT', 53)"
done
msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)"
msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
# Set before the install script runs: immediate, not deferred.
msibuild "$msi" -q "UPDATE \`CustomAction\` SET \`Type\` = 51 WHERE \`Action\` = 'KeepLogDir' OR \`Action\` = 'KeepShare' OR \`Action\` = 'KeepShareWait'"
# The properties a per-machine install takes from the command line.
msibuild "$msi" -q "UPDATE \`Property\` SET \`Value\` = 'LOGDIR;SHARE;SHAREWAIT;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"
# The settings' key goes whole on uninstall, with what an admin added.
msibuild "$msi" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('SettingsKey', 2, 'Software\\tarvel', '-', 'Settings')"
# The upgrade removes an older product and one of this very version
# (VersionMax inclusive): a rebuilt package never makes a second product.
# Attributes is part of the table's key: the row is made anew.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/{\1}/p' "$stage/tarvel.wxs")
msibuild "$msi" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
msibuild "$msi" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
# Each program's version, which wixl leaves empty: the one its version
# resource holds (VS_FIXEDFILEINFO's FileVersion, after its signature
# 0xFEEF04BD and the structure's version), so the File table says what
# the file is.
for file in tarvel.exe startlog.exe tarvel-service.exe; do
	at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$stage/$file" | head -n 1 | cut -d: -f1)
	[ -n "$at" ] || { echo "msi.sh: $file has no version resource" >&2; exit 1; }
	file_version=$(od -An -tu2 -j $((at + 8)) -N 8 "$stage/$file" | awk '{ print $2 "." $1 "." $4 "." $3 }')
	msibuild "$msi" -q "UPDATE \`File\` SET \`Version\` = '$file_version', \`Language\` = '1033' WHERE \`File\` = '$(echo "$file" | tr - _)'"
done
# Vital (0x8000), which wixl drops: a service that cannot be installed
# fails the install rather than leaving tarvel installed unlogged.
msibuild "$msi" -q "UPDATE \`ServiceInstall\` SET \`ErrorControl\` = 32769 WHERE \`ServiceInstall\` = 'TarvelService'"
mv "$msi" "$output"
