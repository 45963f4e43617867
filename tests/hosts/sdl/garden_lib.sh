# Shared by the window tests that play the game: what the menu and the
# garden look like on a screenshot. Sourced after xvfb_lib.sh; the caller
# sets `win` (the window) and `work`.

shot() { import -window "$win" "$work/shot.png" 2>/dev/null; }

white=255,255,255 black=0,0,0 green=0,255,0 cyan=0,255,255

# --- the menu: a green frame around a cyan panel from raw column 18 to 56
# and text rows 3 to 9; its six items on rows 4 to 9, the chosen one in
# reverse (white cells). Columns 18 and 56 of every item are spaces, so
# their cells show the highlight or the panel whole. The choice rows of the
# settings (rows 13 and 14) stand over the menu until it is drawn again.
menu_on() {
  local item points=(300,40=$green 142,100=$green 458,100=$green 300,48=$cyan 139,100=$black 461,100=$black
    300,38=$black 300,196=$black)
  for item in 1 2 3 4 5 6; do
    local row=$(((3 + item) * 18 + 9)) colour=$cyan
    [ "$item" -eq "$1" ] && colour=$white
    points+=("147,$row=$colour" "451,$row=$colour")
  done
  # ... and no choice row below it: the menu has been drawn afresh.
  local column
  for column in 24 30 31 32 36 37 40 42 48; do points+=("$((column * 8 + 1)),243=$black" "$((column * 8 + 1)),261=$black"); done
  pixels "$win" "${points[@]}"
}
# The garden floor (colour 0: 60, 60, 0) from (80, 16) to (540, 416): a point
# whose 14-pixel disc is all floor is a place the rover may go down on.
crop=460x400+80+16
free_spot() {
  convert "$work/shot.png" -crop $crop +repage -fill black +opaque 'rgb(60,60,0)' -fill white \
    -opaque 'rgb(60,60,0)' -virtual-pixel black -morphology Erode Disk:14 -transparent black sparse-color:- |
    tr ' ' '\n' | awk -F, 'NF >= 2 {x[n] = $1; y[n++] = $2} END {if (n) print x[int(n / 2)] + 80, y[int(n / 2)] + 16}'
}
# stone_spot: "X Y" well inside a stone (colour 150, 150, 150, its dots
# closed over), where the rover may not go down.
stone_spot() {
  convert "$work/shot.png" -crop $crop +repage -fill black +opaque 'rgb(150,150,150)' -fill white \
    -opaque 'rgb(150,150,150)' -virtual-pixel black -morphology Close Disk:2 -morphology Erode Disk:4 -transparent black sparse-color:- |
    tr ' ' '\n' | awk -F, 'NF >= 2 {x[n] = $1; y[n++] = $2} END {if (n) print x[int(n / 2)] + 80, y[int(n / 2)] + 16}'
}
# rover: "X Y" of the centre of the white pixels in the garden (the rover is
# the only white there), or nothing.
rover() {
  shot || return 1
  convert "$work/shot.png" -crop $crop +repage -fill black +opaque white -transparent black sparse-color:- |
    tr ' ' '\n' | awk -F, 'NF >= 2 {x += $1; y += $2; n++} END {if (n > 20) print int(x / n) + 80, int(y / n) + 16}'
}
# apart "X Y" "X Y": more than 3 pixels apart in x or y.
apart() {
  local a=($1) b=($2)
  [ ${#a[@]} -eq 2 ] && [ ${#b[@]} -eq 2 ] &&
    [ $(((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2)) -gt 9 ]
}

# key NAME EXPECTATION...: presses the key and waits for what it shows.
key() {
  local name=$1
  shift
  xdotool key --window "$win" "$name"
  until_ok 20 "$@" || fail "after key $name: wanted $*"
}

# choice COLUMN ROW: a choice row's highlight starts at that raw column, the
# cells of the other choices on the row stay black.
choice() {
  local column=$1 row=$(($2 * 18 + 9)) c points=()
  shift 2
  points+=("$((column * 8 + 1)),$row=$white")
  for c in "$@"; do points+=("$((c * 8 + 1)),$row=$black"); done
  pixels "$win" "${points[@]}"
}

# --- playing: the rover placed at X Y, a drag from there towards the middle
# of the garden launches it. A drag within the second after placing is not
# read, so drag_until_moving drags until the rover moves, each event a moment
# apart so that the game sees every one of them (bounded: false after 2 s).
drag_until_moving() {
  local x=$1 y=$2 tx=$(($1 < 310 ? $1 + 60 : $1 - 60)) ty=$(($2 < 216 ? $2 + 40 : $2 - 40))
  xdotool mousemove --window "$win" "$x" "$y" sleep 0.1 mousedown 1 sleep 0.1 \
    mousemove --window "$win" "$tx" "$ty" sleep 0.1 mouseup 1
  local deadline=$((SECONDS + 2)) at
  while [ "$SECONDS" -lt "$deadline" ]; do
    at=$(rover) || true
    apart "$at" "$x $y" && return 0
    sleep 0.05
  done
  return 1
}

# --- the menu: the fastest speed chosen (each shot is then short), back on
# the start item.
choose_fastest_speed() {
  for k in Down Down Down Down; do xdotool key --window "$win" $k; sleep 0.1; done
  until_ok 10 menu_on 5 || fail "no speed item"
  xdotool key --window "$win" Return sleep 0.3 key --window "$win" Left sleep 0.3 key --window "$win" Return
  until_ok 10 menu_on 5 || fail "the speed was not set"
  for k in Up Up Up Up; do xdotool key --window "$win" $k; sleep 0.1; done
  until_ok 10 menu_on 1 || fail "no start item"
}
