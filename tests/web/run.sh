#!/bin/sh
# Runs one of the web page's tests with node's test runner. Exits 77, which CTest counts as
# skipped, with the reason on standard output, when a tool it needs cannot be had.
#   tests/web/run.sh telnet_layer|call_flow|web_page BBS_AD_BINARY OUTPUT_DIR
# web_page builds the page into OUTPUT_DIR/web and saves its screenshot as OUTPUT_DIR/web-page.png.
set -eu

[ $# -eq 3 ] || { echo "usage: $0 telnet_layer|call_flow|web_page BBS_AD_BINARY OUTPUT_DIR" >&2; exit 2; }
name=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
skip() {
  echo "$name: skipped: $* (scripts/install-deps.sh test installs it)"
  exit 77
}

command -v node >/dev/null 2>&1 || skip "node is not installed"
if [ "$name" = web_page ]; then
  CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
  [ -n "$CHROMIUM" ] && [ -x "$CHROMIUM" ] || skip "chromium is not installed"
  command -v websockify >/dev/null 2>&1 || skip "websockify is not installed"
  command -v systemd-socket-activate >/dev/null 2>&1 || skip "systemd-socket-activate is not installed"
  modules="$root/build/npm/web-tests"
  [ -d "$modules/node_modules/puppeteer-core" ] || skip "the npm package puppeteer-core is not installed"
  [ -f "$root/build/npm/web/node_modules/@xterm/xterm/lib/xterm.mjs" ] ||
    skip "the npm package @xterm/xterm is not installed"
  "$root/scripts/build-web.sh" "$3/web"
  export CHROMIUM BBS_AD_BINARY="$2" BBS_AD_ART="$root/art" BBS_AD_WEB="$3/web"
  export BBS_AD_NODE_MODULES="$modules" BBS_AD_SCREENSHOT="$3/web-page.png"
fi
exec node --test "$root/tests/web/$name.test.mjs"
