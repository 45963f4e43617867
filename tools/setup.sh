# Shared by ./play and ./check: installs the Debian packages that are missing
# and builds the project. Sourced, not run.

# What the game needs to build and run: ./play installs only these.
# (libpng and nlohmann-json: the build draws the desktop icons.)
TOPIARY_GAME_PACKAGES=(g++ cmake make pkg-config libsdl2-dev unifont
  libfluidsynth-dev fluidsynth timgm6mb-soundfont libasound2-dev libglib2.0-dev libpng-dev nlohmann-json3-dev libwebsockets-dev)
# What the tests, tools and benchmarks need besides: ./check installs both.
TOPIARY_CHECK_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libsdl2-gfx-dev libpng-dev
  nlohmann-json3-dev xvfb xauth xdotool libxtst-dev imagemagick x11-utils jwm desktop-file-utils appstream man-db)
# What building the Debian package and checking it need besides (./check
# runs the package's test, ./check --package builds it).
TOPIARY_PACKAGE_PACKAGES=(debhelper dpkg-dev lintian)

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
    grep -qxF "$p" <<<"$installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "These Debian packages are missing and sudo is not available: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPIARY_WERROR=$werror "${options[@]}"
  cmake --build "$dir" -j "$(nproc)" "${target[@]}"
}

# topiary_web_test_modules: puppeteer-core for the browser tests, from the
# lock file in tests/web (installed again only when the lock file changed).
topiary_web_test_modules() {
  local dir=tests/web
  if [ ! -f $dir/node_modules/.package-lock.json ] || [ $dir/package-lock.json -nt $dir/node_modules/.package-lock.json ]; then
    echo "Installing the browser tests' npm packages (tests/web/package-lock.json)"
    (cd $dir && npm ci --no-audit --no-fund --loglevel=error)
  fi
}
