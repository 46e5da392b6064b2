#!/usr/bin/env bash
# Installs a build tree into a temporary DESTDIR and checks what lands where:
# the executable, the desktop entry, the themed icon in every size, the
# AppStream metainfo and the polkit actions with their prompt texts, each
# file accepted by its own validator.
#   check-install.sh BUILD_DIR EXECUTABLE DATADIR POLKIT_DIR APP_ID
# (the paths as the build's configuration installs them, without DESTDIR)
set -euo pipefail
build=$1 exe=$2 datadir=$3 polkitdir=$4 id=$5
for tool in desktop-file-validate appstreamcli xmllint python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is missing (scripts/setup installs it)"
        exit 77
    fi
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() {  # what got want
    [ "$2" = "$3" ] || fail "$1: got '$2', want '$3'"
}

# Nothing outside the prefix's folders and the polkit folder.
while IFS= read -r f; do
    case /${f#"$dest"/} in
        "$exe" | "$datadir"/* | "$polkitdir"/*) ;;
        *) fail "installed outside the expected folders: /${f#"$dest"/}" ;;
    esac
done < <(find "$dest" -type f)
[ -x "$dest$exe" ] || fail "no executable at $exe"

desktop=$dest$datadir/applications/$id.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" | grep -v ': hint: ' || true
    desktop-file-validate "$desktop" >/dev/null || fail "desktop-file-validate refuses $desktop"
    key() { sed -n "s/^$1=//p" "$desktop"; }
    expect Exec "$(key Exec)" "$exe"
    expect Icon "$(key Icon)" "$id"
    expect Name "$(key Name)" "Halvora"
    expect 'Name[de]' "$(key 'Name\[de\]')" "Halvora"
    expect Categories "$(key Categories)" "System;Utility;"
    [ -n "$(key Comment)" ] || fail "no Comment"
    [ -n "$(key 'Comment\[de\]')" ] || fail "no German Comment"
else
    fail "no desktop entry at $datadir/applications/$id.desktop"
fi

icons=$dest$datadir/icons/hicolor
xmllint --noout "$icons/scalable/apps/$id.svg" || fail "the scalable icon is no well-formed SVG"
for s in 16 22 24 32 48 64 128 256 512; do
    png=$icons/${s}x${s}/apps/$id.png
    got=$(python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", b[16:24]) if b[:8] == b"\x89PNG\r\n\x1a\n" else "no PNG")' "$png" 2>/dev/null || echo missing)
    expect "icon $s" "$got" "${s}x${s}"
done

metainfo=$dest$datadir/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses $metainfo"
expect "metainfo id" "$(xmllint --xpath 'string(/component/id)' "$metainfo" 2>/dev/null)" "$id"
expect "metainfo launchable" "$(xmllint --xpath 'string(/component/launchable)' "$metainfo" 2>/dev/null)" "$id.desktop"

policy=$dest$polkitdir/$id.policy
dtd=/usr/share/polkit-1/policyconfig-1.dtd
if [ -f "$dtd" ]; then
    xmllint --noout --dtdvalid "$dtd" "$policy" || fail "the policy does not follow polkit's DTD"
else
    xmllint --noout "$policy" || fail "the policy is no well-formed XML"
fi
action() {  # action-suffix mode english german
    local a="/policyconfig/action[@id='$id.$1']"
    q() { xmllint --xpath "string($a$1)" "$policy" 2>/dev/null; }
    expect "$1 path" "$(q "/annotate[@key='org.freedesktop.policykit.exec.path']")" "$exe"
    expect "$1 argv1" "$(q "/annotate[@key='org.freedesktop.policykit.exec.argv1']")" "$2"
    expect "$1 message" "$(q "/message[not(@xml:lang)]")" "$3"
    expect "$1 German message" "$(q "/message[@xml:lang='de']")" "$4"
    expect "$1 active" "$(q "/defaults/allow_active")" "auth_admin"
    expect "$1 inactive" "$(q "/defaults/allow_inactive")" "no"
    expect "$1 any" "$(q "/defaults/allow_any")" "no"
}
action image --helper \
    "Halvora needs administrator rights to read the drive block by block. The source is never written to." \
    "Halvora braucht Administratorrechte, um das Laufwerk Block für Block zu lesen. Die Quelle wird nie beschrieben."
action smart --smart \
    "Halvora needs administrator rights to read the SMART values of the drive. Nothing is written." \
    "Halvora braucht Administratorrechte, um die SMART-Werte des Laufwerks zu lesen. Es wird nichts geschrieben."
action bench --bench \
    "Halvora needs administrator rights to read the drive for the test. Nothing is written." \
    "Halvora braucht Administratorrechte, um das Laufwerk für den Test zu lesen. Es wird nichts geschrieben."
expect "actions" "$(xmllint --xpath 'count(/policyconfig/action)' "$policy")" 3

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install tree ok"
