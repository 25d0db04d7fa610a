#!/bin/sh
# Runs a command with a throwaway, unlocked Secret Service. Call it inside
# dbus-run-session so the keyring daemon ends with the private bus.
set -eu
HOME=$(mktemp -d)
export HOME XDG_DATA_HOME="$HOME/.local/share" XDG_RUNTIME_DIR="$HOME/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A keyring prompt must fail, never wait for a person at a display.
unset DISPLAY WAYLAND_DISPLAY
# Services the bus starts on demand get this run's folders too.
dbus-update-activation-environment HOME XDG_DATA_HOME XDG_RUNTIME_DIR 2>/dev/null || true
printf 'kavrin-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon forks before it owns its bus name. Wait for it, or the first request
# would make the bus start a second daemon whose keyring is locked.
tries=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
  tries=$((tries + 1))
  if [ "$tries" -ge 200 ]; then
    echo "with-keyring: the keyring daemon never took its bus name" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
"$@" || status=$?
rm -rf "$HOME" 2>/dev/null || true
exit $status
