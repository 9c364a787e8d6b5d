#!/bin/bash
# dbus-daemon for run-with-keyring.sh's private session bus, less the one warning a bus started as root prints
# where it may not raise its open-file limit (a container's): nothing here opens that many files. Every other
# line of the daemon's goes to standard error as before. exec keeps the daemon's process ID, the one that
# dbus-run-session stops at the end; the filter closes the descriptor the daemon prints its address on, since
# dbus-run-session reads that to its end.
address_fd=
previous=
for arg in "$@"; do
    case $previous in --print-address) address_fd=$arg ;; esac
    case $arg in --print-address=*) address_fd=${arg#*=} ;; esac
    previous=$arg
done
case $address_fd in '' | *[!0-9]*) exec dbus-daemon "$@" ;; esac
exec dbus-daemon "$@" 2> >(
    eval "exec $address_fd>&-"
    exec grep --line-buffered -v -F 'org.freedesktop.DBus.Error.AccessDenied: Failed to set fd limit to' >&2
)
