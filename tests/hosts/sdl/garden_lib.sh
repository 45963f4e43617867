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
