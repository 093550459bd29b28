#!/bin/sh
# Puts the web page in one folder, ready to serve with `websockify --web FOLDER`: the page of
# contrib/web and the xterm.js files it loads, from the npm packages that
# `scripts/install-deps.sh web` installs as the lock file pins them. Every folder under the
# page's has an index.html that leads to the page, since websockify lists a folder without one.
#   scripts/build-web.sh FOLDER
set -eu

[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
root="$(cd "$(dirname "$0")/.." && pwd)"
xterm="$root/build/npm/web/node_modules/@xterm/xterm"
if [ ! -f "$xterm/lib/xterm.mjs" ]; then
  echo "$0: xterm.js is not installed: run scripts/install-deps.sh web" >&2
  exit 1
fi

mkdir -p "$1/xterm"
for file in index.html call.js flow.js telnet.js; do cp "$root/contrib/web/$file" "$1/"; done
cp "$xterm/lib/xterm.mjs" "$xterm/css/xterm.css" "$xterm/LICENSE" "$1/xterm/"
cp "$root/contrib/web/folder.html" "$1/xterm/index.html"
