#!/bin/sh
# Runs a command with a throwaway, unlocked Secret Service. Call it inside
# dbus-run-session so the keyring daemon ends with the private bus.
set -eu
HOME=$(mktemp -d)
export HOME XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'kavrin-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
status=0
"$@" || status=$?
rm -rf "$HOME" 2>/dev/null || true
exit $status
