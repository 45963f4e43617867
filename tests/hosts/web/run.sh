#!/usr/bin/env bash
# Runs one browser test (node TEST.js ARGS...) against the built site.
# ./check builds the site (tools/web_build.sh) and installs puppeteer-core
# (npm ci in tests/hosts/web) before the tests run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
test=$1 site=$2
shift 2
if [ ! -f "$site/topiary-run.html" ]; then
  echo "no browser build at $site: run ./check, or tools/web_build.sh and npm ci in tests/hosts/web" >&2
  exit 1
fi
if [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "puppeteer-core is not installed: run ./check, or npm ci in tests/hosts/web" >&2
  exit 1
fi
exec node "$here/$test" "$site" "$@"
