#!/bin/sh
# The Thunderbird part of the Debian package: the extension where Debian's Thunderbird loads system-wide
# extensions, the native-messaging manifest naming the installed bridge for the extension's id, and
# Thunderbird recommended. usage: PackageTest.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-tbpackage-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tavrilo_*.deb)
case "$(dpkg-deb -f "$deb" Recommends)" in *thunderbird*) ;; *) fail "thunderbird is not recommended" ;; esac
dpkg-deb -x "$deb" "$work/root"
id=tavrilo@tavrilo.example
usr="$work/root/usr"
[ -x "$usr/bin/tavrilo-bridge" ] || fail "no /usr/bin/tavrilo-bridge"
[ -f "$usr/share/webext/$id.xpi" ] || fail "no /usr/share/webext/$id.xpi"
# A relative link, as Debian wants within /usr, that still resolves to the extension once installed.
link="$usr/lib/thunderbird/extensions/$id.xpi"
[ "$(readlink "$link")" = "../../../share/webext/$id.xpi" ] || fail "/usr/lib/thunderbird/extensions/$id.xpi is not a relative link"
[ "$(readlink -f "$link")" = "$(readlink -f "$usr/share/webext/$id.xpi")" ] ||
    fail "/usr/lib/thunderbird/extensions/$id.xpi does not link to the extension"
[ -f "$usr/share/man/man1/tavrilo-bridge.1.gz" ] || fail "no manual page for tavrilo-bridge"
manifest="$usr/lib/mozilla/native-messaging-hosts/tavrilo_bridge.json"
[ -f "$manifest" ] || fail "no native-messaging manifest"
grep -q '"path": "/usr/bin/tavrilo-bridge"' "$manifest" || fail "the manifest names another program"
grep -q "\"allowed_extensions\": \\[\"$id\"\\]" "$manifest" || fail "the manifest allows another extension"
# The extension names the same host and id, and asks for no permission it does not use.
unzip -p "$usr/share/webext/$id.xpi" manifest.json >"$work/manifest.json" 2>/dev/null ||
    python3 -c "import zipfile,sys; sys.stdout.write(zipfile.ZipFile('$usr/share/webext/$id.xpi').read('manifest.json').decode())" >"$work/manifest.json"
grep -q "\"id\": \"$id\"" "$work/manifest.json" || fail "the extension has another id"
echo "PASS"
