#!/usr/bin/env bash
# The project on a bare Debian 12, as a newcomer meets it: a minimal root
# made by debootstrap, the commit under test cloned into it, and there, as
# root: ./play --version (it must say what it installs, build and exit 0),
# ./play --web until it serves the page (fetched once, then stopped), and
# ./check.
#   bare_debian_test.sh [--no-check]     --no-check: the first two only
# Needs root (debootstrap, chroot, mounts); skipped (77) without. The root is
# made from a debootstrap tarball kept in TOPIARY_BARE_CACHE (default
# /var/cache/topiary-run) between runs, and thrown away at the end. It shares
# the machine's network, and gets the machine's way to the package
# registries: apt's sources and local settings, and the certificate
# authorities it trusts, with the variables that name them.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tools/setup.sh"
run_check=1
[ "${1:-}" = --no-check ] && run_check=''
[ "$(id -u)" -eq 0 ] || { echo "SKIPPED: a bare root needs root"; exit 77; }
topiary_install_missing debootstrap

started=$SECONDS
say() { echo "bare_debian: [$((SECONDS - started)) s] $*"; }
cache=${TOPIARY_BARE_CACHE:-/var/cache/topiary-run}
tarball=$cache/bookworm-minbase.tgz
mirror=http://deb.debian.org/debian
work=$(mktemp -d /var/tmp/topiary-bare.XXXXXX)
root=$work/root
# The mounts live in a mount namespace of their own (below), so nothing of
# the machine's is mounted inside the root when it is removed.
topiary_cleanup+=("$work")

topiary_step 'making the bare root'
mkdir -p "$cache"
if [ ! -s "$tarball" ]; then
  say "debootstrap: making $tarball"
  debootstrap --variant=minbase --make-tarball="$tarball.new" bookworm "$work/tarball" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { cat "$work/debootstrap.log" >&2; false; }
  mv "$tarball.new" "$tarball"
fi
say "debootstrap: a bare bookworm root from $tarball"
debootstrap --variant=minbase --unpack-tarball="$tarball" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { cat "$work/debootstrap.log" >&2; false; }

topiary_step "giving the root this machine's way to the registries"
rm -f "$root/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && cp "$f" "$root$f"
done
# apt's settings that no package brought: this machine's own.
for f in /etc/apt/apt.conf.d/* /etc/apt/auth.conf.d/*; do
  [ -f "$f" ] && ! dpkg -S "$f" >/dev/null 2>&1 && mkdir -p "$root$(dirname "$f")" && cp "$f" "$root$f"
done
cp /etc/resolv.conf /etc/hosts "$root/etc/" 2>/dev/null || true
# The authorities this machine trusts, where ca-certificates finds local ones
# once a package installs it, and as one file the variables name meanwhile.
bundle=${SSL_CERT_FILE:-${NODE_EXTRA_CA_CERTS:-/etc/ssl/certs/ca-certificates.crt}}
mkdir -p "$root/usr/local/share/ca-certificates"
cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
ca=''
if [ -f "$bundle" ]; then
  cp "$bundle" "$root/etc/ssl-host-authorities.crt" 2>/dev/null || { mkdir -p "$root/etc"; cp "$bundle" "$root/etc/ssl-host-authorities.crt"; }
  ca=/etc/ssl-host-authorities.crt
fi

topiary_step 'cloning the commit under test into the root'
commit=$(git -C "$src" rev-parse HEAD)
git clone -q --no-hardlinks "$src" "$root/root/topiary-run"
git -C "$root/root/topiary-run" checkout -q "$commit"
say "cloned $commit into the root's /root/topiary-run"

port=$((20000 + RANDOM % 20000))
cat >"$root/root/newcomer.sh" <<EOF
#!/bin/bash
# What a newcomer types, in order; each step's failure ends the run.
set -uo pipefail
cd /root/topiary-run
fail() { echo "bare_debian: FAIL: \$*" >&2; exit 1; }
say() { echo "bare_debian: [\$SECONDS s in the root] \$*"; }
say "./play --version"
./play --version >/root/play.out 2>/root/play.err
status=\$?
cat /root/play.err >&2
[ \$status -eq 0 ] || fail "./play --version exited \$status"
grep -q '^Installing: ' /root/play.err || fail "./play --version did not say what it installs"
grep -qx 'Building the game' /root/play.err || fail "./play --version did not say it builds"
! grep -q ' failed' /root/play.err || fail "./play --version said something failed"
grep -qx 'topiary-run [0-9][0-9.]*' /root/play.out || fail "./play --version printed '\$(cat /root/play.out)'"
say "./play --version said '\$(cat /root/play.out)'"

say "./play --web --port $port"
setsid ./play --web --port $port >/root/web.log 2>&1 </dev/null &
web=\$!
fetch() { (exec 3<>/dev/tcp/127.0.0.1/$port && printf 'GET /topiary-run.html HTTP/1.0\r\n\r\n' >&3 && cat <&3) >/root/page 2>/dev/null; }
# The first browser build takes minutes; the server's end or an hour ends the wait.
for _ in \$(seq 3600); do
  fetch && break
  kill -0 \$web 2>/dev/null || { cat /root/web.log >&2; fail "./play --web ended before it served the page"; }
  sleep 1
done
kill -- -\$web 2>/dev/null
cat /root/web.log >&2
grep -q '^HTTP/1\.[01] 200' /root/page || fail "./play --web did not serve the page"
grep -q '<canvas' /root/page || fail "the page served has no canvas"
say "./play --web served the page"

if [ -n "$run_check" ]; then
  say "./check"
  ./check || fail "./check failed"
fi
EOF

topiary_step 'running the newcomer'"'"'s commands in the root'
say "running ./play --version, ./play --web${run_check:+ and ./check} in the root"
env_vars=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb
  "CI=${CI:-}")
[ -n "$ca" ] && for v in SSL_CERT_FILE NODE_EXTRA_CA_CERTS CURL_CA_BUNDLE GIT_SSL_CAINFO REQUESTS_CA_BUNDLE; do
  env_vars+=("$v=$ca")
done
unshare --mount --pid --fork --kill-child bash -euc '
  root=$1; shift
  mount --rbind /dev "$root/dev"
  mount --make-rslave "$root/dev"
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  exec chroot "$root" /usr/bin/env -i "$@" /bin/bash /root/newcomer.sh
' bare "$root" "${env_vars[@]}" || exit  # the root's commands said why
say "passed"
