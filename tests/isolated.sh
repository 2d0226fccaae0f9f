#!/usr/bin/env bash
# Runs a test that starts the program as though no other copy of it were running: in a network
# namespace of its own, where the channel's port 12345 and the browser's debugging port are free
# whatever runs beside it, and with a temporary folder of its own, where the single-instance
# guard's socket and the exit record go. The X display stays reachable: Xvfb's socket in
# /tmp/.X11-unix is a file, which a network namespace does not hide. Where no namespace may be
# made, the test runs beside everything else, and stops at once when the port is taken.
# Usage: isolated.sh <command> [arguments...]
set -uo pipefail
PATH=$PATH:/usr/sbin:/sbin
port=12345

folder=$(mktemp -d "${TMPDIR:-/tmp}/hostara-test.XXXXXX") || exit 1
trap 'rm -rf "$folder"' EXIT
export TMPDIR=$folder
# No session bus: with none named, the D-Bus library launches one through the X display, where
# tests in other namespaces have left the addresses of buses this one cannot reach, and the
# program's window then waits in its accessibility set-up for a bus that never answers.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/no-session-bus

namespace=(unshare -n)
((EUID == 0)) || namespace=(unshare -rn)
if "${namespace[@]}" ip link set lo up 2>/dev/null; then
    "${namespace[@]}" sh -c 'ip link set lo up && exec "$@"' isolated.sh "$@"
    exit
fi

listener=$(ss -Hltnp "sport = :$port" 2>/dev/null | head -n 1)
if [[ -n $listener ]]; then
    holder=$(sed -n 's/.*users:(("\([^"]*\)",pid=\([0-9]*\).*/\1 (pid \2)/p' <<<"$listener")
    echo "Port $port is taken by ${holder:-another program}, and this machine allows no network namespace to test in beside it: end that program and run the test again." >&2
    exit 1
fi
"$@"
