# Shared by ./play, ./check and the tools they run: installs the Debian
# packages that are missing and builds the project. Sourced, not run.

# A failing command ends the script with one line that names the step it was
# in and the command, never with a silent status. The trap reaches functions
# and subshells (set -E); when one script runs another, the innermost says it
# and the others stay quiet (the mark is a file, so it crosses processes).
# The test runs start afresh (env -u TOPIARY_FAILURE_MARK): a test's planted
# failure is not the run's.
set -E
topiary_step='starting'
topiary_step() { topiary_step=$1; }
# What the script removes when it ends (its own temporary files go here too).
topiary_cleanup=()
trap 'rm -rf --one-file-system "${topiary_cleanup[@]}"' EXIT
if [ -z "${TOPIARY_FAILURE_MARK:-}" ]; then
  export TOPIARY_FAILURE_MARK="${TMPDIR:-/tmp}/topiary-failed.$$"
  rm -f "$TOPIARY_FAILURE_MARK"
  topiary_cleanup+=("$TOPIARY_FAILURE_MARK")
fi
# topiary_failed LINE: says LINE unless a script in the same run already said
# why it failed.
topiary_failed() {
  [ -e "$TOPIARY_FAILURE_MARK" ] && return 0
  echo "${0##*/}: $*" >&2
  : >"$TOPIARY_FAILURE_MARK" 2>/dev/null || true
}
# The trap's line names the command's first line (as the script spells it).
topiary_on_error() { topiary_failed "$topiary_step failed (status $1): ${BASH_COMMAND%%$'\n'*}"; }
trap 'topiary_on_error $?' ERR

# What the game needs to build and run: ./play installs only these.
# (libpng and nlohmann-json: the build draws the desktop icons; libev and
# the network library's plugin for it: the relay's event loop.)
TOPIARY_GAME_PACKAGES=(g++ cmake make pkg-config libsdl2-dev unifont
  libfluidsynth-dev fluidsynth timgm6mb-soundfont libasound2-dev libglib2.0-dev libpng-dev nlohmann-json3-dev libwebsockets-dev zlib1g-dev
  libev-dev libwebsockets-evlib-ev)
# What the tests, tools and benchmarks need besides: ./check installs both.
TOPIARY_CHECK_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libsdl2-gfx-dev libpng-dev
  nlohmann-json3-dev xvfb xauth xdotool iproute2 libxtst-dev imagemagick x11-utils jwm desktop-file-utils appstream man-db
  vde2 nftables iputils-ping haproxy python3 openssl strace)
# What building the Debian package and checking it need besides (./check
# runs the package's test, ./check --package builds it).
TOPIARY_PACKAGE_PACKAGES=(build-essential debhelper dpkg-dev lintian)

# What the browser build and its tests need: ./play --web and ./check
# install these. npm only when no npm is on the PATH (a node from elsewhere
# brings its own).
TOPIARY_WEB_PACKAGES=(emscripten nodejs python3 chromium unifont timgm6mb-soundfont imagemagick)
command -v npm >/dev/null || TOPIARY_WEB_PACKAGES+=(npm)

# What a long libFuzzer campaign needs (README "Tests and fuzzing"); the
# short campaigns in ./check run with g++ and need none of these.
TOPIARY_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# topiary_install_missing PACKAGE...
topiary_install_missing() {
  local missing=() p installed
  # One query for all: a run with nothing to install stays quick.
  # dpkg-query fails for a package dpkg has never heard of: that one is
  # simply missing.
  installed=$( (dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true) |
    awk '/ install ok installed$/ {print $1}')
  for p in "$@"; do
    grep -qxF "$p" <<<"$installed" || [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { topiary_failed "these Debian packages are missing and sudo is not available: ${missing[*]}"; return 1; }
    sudo=(sudo)
  fi
  local step
  for step in 'update -q' "install -y -q --no-install-recommends ${missing[*]}"; do
    # shellcheck disable=SC2086 # the packages' names are words
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get $step ||
      { topiary_failed "installing the Debian packages failed (status $?): ${sudo[*]}${sudo:+ }apt-get $step"; return 1; }
  done
}

# topiary_build DIR [cmake options...] [--target NAME]
topiary_build() {
  local dir=$1
  shift
  local werror=OFF options=() target=()
  [ -n "${CI:-}" ] && werror=ON
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then target+=(--target "$2"); shift 2; else options+=("$1"); shift; fi
  done
  topiary_step "configuring the build in $dir/"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPIARY_WERROR=$werror "${options[@]}"
  topiary_step "building in $dir/"
  cmake --build "$dir" -j "$(nproc)" "${target[@]}"
}

# topiary_web_test_modules: puppeteer-core for the browser tests, from the
# lock file in tests/hosts/web (installed again only when the lock file changed).
topiary_web_test_modules() {
  local dir=tests/hosts/web
  if [ ! -f $dir/node_modules/.package-lock.json ] || [ $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]; then
    echo "Installing the browser tests' npm packages (tests/hosts/web/package-lock.json)"
    topiary_step "installing the browser tests' npm packages"
    (cd $dir && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
