#!/bin/sh
# The Debian package as a user gets it: built with CPack from this build, unpacked into a temporary root, its
# add-in folder made read-only, and its programs run from there against its own smscenter: the tavrilo
# command logs in, sends and reads the report; mailhost registers the installed add-in and opens its window.
# Runs inside run-with-keyring.sh. usage: PackageTest.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-package-XXXXXX")
center=
cleanup() {
    [ -n "$center" ] && kill "$center" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/tavrilo_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libsqlite3 libcurl libsecret-1 libgmime-3.0 libpugixml; do
    case "$depends" in *"$library"*) ;; *) fail "no dependency on $library" ;; esac
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for file in bin/tavrilo bin/mailhost bin/smscenter lib/tavrilo/tavrilo.so lib/tavrilo/bronteks.db \
            lib/tavrilo/tavrilo.html lib/tavrilo/tavrilo-mail share/man/man1/tavrilo.1.gz \
            share/man/tr/man1/tavrilo.1.gz share/man/man1/mailhost.1.gz share/man/man1/smscenter.1.gz \
            share/doc/tavrilo/copyright share/doc/tavrilo/changelog.gz \
            share/bash-completion/completions/tavrilo \
            share/applications/tavrilo-mail.desktop share/icons/hicolor/scalable/apps/tavrilo-mail.svg; do
    [ -e "$usr/$file" ] || fail "the package lacks /usr/$file"
done
# The manual pages are gzip files whose text man reads.
for page in man1/tavrilo.1.gz tr/man1/tavrilo.1.gz man1/mailhost.1.gz man1/smscenter.1.gz; do
    gzip -t "$usr/share/man/$page" || fail "$page is no gzip file"
    zcat "$usr/share/man/$page" | grep -q '^\.TH ' || fail "$page is no manual page"
done
zcat "$usr/share/man/tr/man1/tavrilo.1.gz" | grep -q 'OTURUMSUZ KULLANIM' || fail "the Turkish manual lacks the unattended use"
grep -q '^Keywords=' "$usr/share/applications/tavrilo-mail.desktop" || fail "the desktop entry has no Keywords"
# The completion is a script bash reads and that completes the subcommands.
bash -c ". /usr/share/bash-completion/bash_completion 2>/dev/null; . '$usr/share/bash-completion/completions/tavrilo'
         COMP_WORDS=(tavrilo re); COMP_CWORD=1; _init_completion() { cur=re; prev=tavrilo; words=(tavrilo re); cword=1; }
         _tavrilo; [ \"\${COMPREPLY[*]}\" = report ]" || fail "bash completion"
# The programs are built hardened.
if command -v hardening-check >/dev/null 2>&1; then
    for program in tavrilo mailhost smscenter; do
        hardening-check --nopie "$usr/bin/$program" >/dev/null || { hardening-check "$usr/bin/$program"; fail "$program is not hardened"; }
    done
fi
for program in tavrilo mailhost smscenter; do
    "$usr/bin/$program" --version | grep -q "^$program " || fail "$program --version"
done
# Debian's checks: no error and no warning.
if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
    cat "$work/lintian.log"
fi
grep -qx "Exec=/usr/lib/tavrilo/tavrilo-mail" "$usr/share/applications/tavrilo-mail.desktop" ||
    fail "the desktop entry does not start the installed launcher"
chmod -R a-w "$usr/lib/tavrilo"

export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
"$usr/bin/smscenter" --data "$work/center" --port 0 --settle-seconds 0 >"$work/center.out" &
center=$!
for _ in $(seq 100); do
    grep -q "listening on" "$work/center.out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127.0.0.1://p' "$work/center.out")
[ -n "$port" ] || fail "smscenter did not start"
export TAVRILO_CENTER_URL="http://127.0.0.1:$port"

echo demo123 | "$usr/bin/tavrilo" login --user demo --client 1234 || fail "login"
id=$("$usr/bin/tavrilo" send -m "deneme" 5321112233) || fail "send"
[ -n "$id" ] || fail "send printed no message ID"
report=$("$usr/bin/tavrilo" report packet "$id" 2>/dev/null) || fail "report"
[ "$(echo "$report" | sed -n 2p | cut -f1)" = 5321112233 ] || fail "report: $report"
[ -f "$XDG_DATA_HOME/tavrilo/bronteks.db" ] || fail "no database of the user's own"

# As cron runs it: nothing but the home, the XDG folders and the center's address, no session bus; the
# password file of login --store-file stands in for the Secret Service.
echo demo123 | env -i HOME="$HOME" XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    TAVRILO_CENTER_URL="$TAVRILO_CENTER_URL" "$usr/bin/tavrilo" login --user demo --client 1234 --store-file ||
    fail "login --store-file"
cron_id=$(env -i HOME="$HOME" XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
    TAVRILO_CENTER_URL="$TAVRILO_CENTER_URL" "$usr/bin/tavrilo" send -m "cron" 5321112233) || fail "send as cron"
[ -n "$cron_id" ] || fail "send as cron printed no message ID"

# The add-in registers itself from the read-only folder and the window opens with it.
"$usr/bin/mailhost" --register "$usr/lib/tavrilo/tavrilo.so" >/dev/null || fail "mailhost --register"
grep -rqs "$usr/lib/tavrilo/tavrilo.so" "$XDG_CONFIG_HOME/mailhost/addins" || fail "no registration"
QT_QPA_PLATFORM=offscreen "$usr/bin/mailhost" --store "$work/store" --screenshot "$work/window.png" >/dev/null ||
    fail "mailhost with the installed add-in"
[ -s "$work/window.png" ] || fail "no window"
echo "package ok: $(basename "$deb")"
