# Shared by ./play and ./check: installs the Debian packages that are missing
# and builds the project. Sourced, not run.

TOPIARY_PACKAGES=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev
  libsdl2-gfx-dev libsdl2-image-dev libpng-dev nlohmann-json3-dev unifont xvfb xauth xdotool
  imagemagick x11-utils)

topiary_install_missing() {
  local missing=() p
  for p in "${TOPIARY_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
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

# topiary_build DIR [cmake options...]
topiary_build() {
  local dir=$1
  shift
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOPIARY_WERROR=$werror "$@"
  cmake --build "$dir" -j "$(nproc)"
}
