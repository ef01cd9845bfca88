#!/bin/sh
# Runs a command on an X server of its own: Xvfb on a display it picks itself (so tests that
# run side by side never race for a number), a runtime directory of its own, and Qt's X11
# platform. The command's exit status is the script's.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/wexel-xvfb.XXXXXX") || exit 1
chmod 700 "$dir"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
tries=0
while [ ! -s "$dir/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$server" 2>/dev/null; then
        echo "with_xvfb.sh: Xvfb did not start:" >&2
        cat "$dir/xvfb.log" >&2
        kill "$server" 2>/dev/null
        rm -rf "$dir"
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(cat "$dir/display")"
export DISPLAY
XDG_RUNTIME_DIR="$dir"
export XDG_RUNTIME_DIR
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$dir"
exit "$status"
