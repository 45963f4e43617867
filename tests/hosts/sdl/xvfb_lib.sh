# Shared by the desktop window tests: an Xvfb of their own, reading the
# screen back, and on failure what the program under test printed. Sourced
# after the caller has set what tests/lib.sh (sourced here) reads, and
#   work          where the program under test writes its standard output
#                 to out and its errors to err
#   subject       what runs there, for the failure report ("probe", "game")
#   keep_shot     optional: a file where a failure keeps the last screenshot
#   keep_dir      optional: a folder where a failure keeps the whole of `work`
#   explain_failure  optional: a function a failure calls to say more (what
#                 the game was doing, say); CI keeps only what is printed

. "$(dirname "${BASH_SOURCE[0]}")/../../lib.sh"
xvfb_pid='' wm_pid=''

# What a failure keeps and says: the last screenshot, the scratch folder,
# the caller's explanation, what the program under test printed.
report_subject() {
  if [ -n "${keep_shot:-}" ] && [ -s "$work/shot.png" ]; then cp "$work/shot.png" "$keep_shot"; fi
  if [ -n "${keep_dir:-}" ]; then mkdir -p "$keep_dir" && cp -r "$work"/. "$keep_dir"/; fi
  if declare -F explain_failure >/dev/null; then explain_failure || true; fi
  echo "--- ${subject:-probe} output:"
  cat "$work/out" 2>/dev/null || true
  echo "--- ${subject:-probe} errors:"
  cat "$work/err" 2>/dev/null || true
}
failure_reports+=(report_subject)
at_exit+=(stop_x)

# find_window: sets `win` to the game's visible window, moved to the top left
# corner, since a screenshot shows only what is on the screen.
find_window() {
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Topiary-Run$' | head -1) || true
  [ -n "$win" ] || fail "no visible window named Topiary-Run"
  xdotool windowmove "$win" 0 0 || true
}

# cover_window GEOMETRY: a window over the game's for a moment, then gone
# (the caller lists cover_pid in kill_at_exit).
cover_window() {
  xmessage -geometry "$1" 'covering the game' 2>/dev/null &
  cover_pid=$!
  until_ok 10 eval 'xdotool search --onlyvisible --class xmessage >/dev/null' || fail "the covering window did not show"
  sleep 0.3
  kill "$cover_pid"
  wait "$cover_pid" 2>/dev/null || true
  cover_pid=''
}

# start_xvfb WxH: our own X server on a free display (Xvfb picks it).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  until_ok 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -1 "$work/display")"
  # Without these SDL may pick an invisible offscreen window or a sound card.
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TOPIARY_MIDI_PORT=none
  unset WAYLAND_DISPLAY SDL_RENDER_DRIVER
}

# start_wm: a small window manager (JWM with an empty configuration), for
# what only a window manager does: fullscreen, minimising, focus.
start_wm() {
  printf '<?xml version="1.0"?>\n<JWM></JWM>\n' >"$work/jwmrc"
  jwm -f "$work/jwmrc" >"$work/wm.log" 2>&1 &
  wm_pid=$!
  until_ok 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "the window manager did not start: $(cat "$work/wm.log")"
}

stop_x() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}

client_size() { xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }

# pixels WIN X,Y=R,G,B ...: every listed pixel of a fresh screenshot of WIN
# has its colour.
pixels() {
  local win=$1 point format='' want=''
  shift
  import -window "$win" "$work/shot.png" 2>/dev/null || return 1
  for point in "$@"; do
    local xy=${point%%=*} x=${point%%,*} y
    y=${xy#*,}
    format+="%[fx:round(255*p{$x,$y}.r)],%[fx:round(255*p{$x,$y}.g)],%[fx:round(255*p{$x,$y}.b)] "
    want+="${point#*=} "
  done
  [ "$(convert "$work/shot.png" -format "$format" info: 2>/dev/null)" = "$want" ]
}

# white_pixels WIN X Y W H: how many pure white pixels a fresh screenshot has there.
white_pixels() {
  import -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -crop "${4}x${5}+${2}+${3}" +repage -format '%c' histogram:info: |
    awk '/#FFFFFF/ {n += $1} END {print n + 0}'
}
