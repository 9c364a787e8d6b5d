#!/bin/sh
# Runs a test program (with its arguments) inside a private D-Bus session whose Secret Service is a
# gnome-keyring-daemon with a fresh keyring, unlocked from standard input. Nothing of the desktop's own
# session or keyring is touched.
set -eu

if [ "${TAVRILO_KEYRING_INNER:-}" != 1 ]; then
    TAVRILO_KEYRING_INNER=1 exec dbus-run-session --dbus-daemon="$(dirname "$0")/quiet-dbus-daemon.sh" -- sh "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/tavrilo-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"

# The daemon leaves with the session bus when dbus-run-session ends.
printf %s "tavrilo-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null

TAVRILO_TEST_KEYRING=1 "$@"
