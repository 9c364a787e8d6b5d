#!/bin/sh
# Runs a test program (with its arguments) inside a private D-Bus session whose Secret Service is a
# gnome-keyring-daemon with a fresh keyring, unlocked from standard input. Nothing of the desktop's own
# session or keyring is touched.
set -eu

if [ "${TAVRILO_KEYRING_INNER:-}" != 1 ]; then
    TAVRILO_KEYRING_INNER=1 exec dbus-run-session --dbus-daemon="$(dirname "$0")/quiet-dbus-daemon.sh" -- sh "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-keyring-XXXXXX")
# The keyring daemon may still be writing its files when the test ends (it leaves only with the bus): the
# folder goes on a later try, and a folder it kept does not turn a passed test into a failed one.
cleanup() {
    for _ in 1 2 3 4 5; do
        rm -rf "$home" 2>/dev/null && return 0
        sleep 0.2
    done
    return 0
}
trap cleanup EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"

# The daemon leaves with the session bus when dbus-run-session ends.
printf %s "tavrilo-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

TAVRILO_TEST_KEYRING=1 "$@"
