# A host's and a guest's window over a relay on loopback, each on an Xvfb of
# its own, for the network benchmarks. Sourced after tests/hosts/sdl/xvfb_lib.sh,
# with $relay and $work set and relay_pid and xvfb2_pid among kill_at_exit.

# Starts the relay on a free port: sets url.
start_relay() {
  "$relay" --listen 127.0.0.1:0 >"$work/relay.out" 2>"$work/relay.err" &
  relay_pid=$!
  until_ok 20 grep -q '^listening on ' "$work/relay.out" || fail "the relay did not start: $(cat "$work/relay.err")"
  url="ws://127.0.0.1:$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/relay.out")/"
}

# The host's X server, and the guest's: a window of its own at its top left
# corner as the host's is on the first (a window moved elsewhere, without a
# window manager, took the probe's clicks at other places than it was
# clicked). Sets host_display and guest_display.
start_two_displays() {
  start_xvfb 1024x768
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display2" 2>"$work/xvfb2.log" &
  xvfb2_pid=$!
  until_ok 10 test -s "$work/display2" || fail "the second Xvfb did not start"
  host_display=$DISPLAY guest_display=":$(head -1 "$work/display2")"
}

# The room's code once the host has printed it: sets code.
read_room_code() {
  until_ok 30 grep -q '^room ' "$work/host.out" || fail "the host printed no room line"
  code=$(sed -n 's/^room \(.*\)$/\1/p' "$work/host.out")
}

# Both windows of room $code: sets host_win and guest_win.
find_windows() {
  host_win=$(timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code\$" | head -1) || true
  [ -n "$host_win" ] || fail "no host window"
  xdotool windowmove "$host_win" 0 0
  guest_win=$(DISPLAY=$guest_display timeout 20 xdotool search --sync --onlyvisible --name "^Topiary-Run - room $code \\(guest\\)\$" | head -1) || true
  [ -n "$guest_win" ] || fail "no guest window: $(cat "$work/guest.err")"
}

# From the host's menu, a game at the fastest speed, so that each shot is
# short (as bench/measure_latency.sh).
start_fastest_game() {
  win=$host_win
  . tests/hosts/sdl/garden_lib.sh
  until_ok 90 menu_on 1 || fail "no menu"
  choose_fastest_speed
  xdotool key --window "$host_win" Return
}

# still WIN: two screenshots of WIN half a second apart are the same and show a garden.
still() {
  import -window "$1" "$work/a.png" 2>/dev/null || return 1
  sleep 0.5
  import -window "$1" "$work/shot.png" 2>/dev/null || return 1
  [ "$(convert "$work/a.png" "$work/shot.png" -metric AE -compare -format '%[distortion]' info: 2>/dev/null)" = 0 ] &&
    pixels "$1" 30,300=0,0,140 70,200=0,140,0
}
