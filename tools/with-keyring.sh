#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with a fresh, unlocked gnome-keyring, so that the
# tests talk to a real Secret Service and never touch the user's own keyring.
set -euo pipefail
if [ -z "${VARNOK_PRIVATE_BUS:-}" ]; then
  exec dbus-run-session -- env VARNOK_PRIVATE_BUS=1 "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
# The keyring's control socket lives in the runtime folder: a folder of its own lets two sessions
# (test.sh runs the sanitized suite beside the others) keep their keyrings apart.
export XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'varnok-test' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
  gnome-keyring-daemon --daemonize --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
"$@"
