#!/bin/sh
# Runs a command in an 80x25 xterm on a virtual X display, waits, and saves the window as a PNG.
#   scripts/screenshot.sh [-C DIR] OUT.png DELAY_SECONDS -- COMMAND [ARG...]
# COMMAND runs in DIR (default: the current directory) with COLORTERM=truecolor, so the 16
# text-mode colours come out exactly. DELAY_SECONDS may be a fraction. The command is ended
# afterwards.
# Example, the show mid-marquee:
#   scripts/screenshot.sh -C art shot.png 12 -- ../build/release/bbs-ad
# Needs the packages of `scripts/install-deps.sh screenshot`.
set -eu

usage() {
  echo "usage: $0 [-C DIR] OUT.png DELAY_SECONDS -- COMMAND [ARG...]" >&2
  exit 2
}

dir=.
if [ "${1:-}" = "-C" ]; then
  [ $# -ge 2 ] || usage
  dir=$2
  shift 2
fi
[ $# -ge 4 ] && [ "$3" = "--" ] || usage
out=$1
delay=$2
shift 3
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
[ -d "$dir" ] || { echo "$0: no directory $dir" >&2; exit 2; }

for tool in Xvfb xterm import; do
  command -v "$tool" >/dev/null || { echo "$0: $tool missing; run scripts/install-deps.sh screenshot" >&2; exit 2; }
done

. "$(dirname "$0")/virtual-display.sh"

# The command runs through a small wrapper, so its working directory and arguments pass intact.
# xterm leaves COLORTERM out of the command's environment, so the wrapper sets it.
printf '%s\n' '#!/bin/sh' 'cd "$1" && shift && COLORTERM=truecolor exec "$@"' >"$work/run"
chmod +x "$work/run"

title="bbs-ad-screenshot-$$"
LANG=C.UTF-8 LC_ALL=C.UTF-8 COLORTERM=truecolor \
  xterm -title "$title" -geometry 80x25+0+0 -fa 'DejaVu Sans Mono:antialias=false' -fs 12 -u8 -b 0 +sb \
  -bg black -fg '#AAAAAA' -xrm 'XTerm*allowBoldFonts: false' \
  -e "$work/run" "$dir" "$@" 2>"$work/xterm.log" &
xterm_pid=$!

sleep "$delay"
if ! kill -0 "$xterm_pid" 2>/dev/null; then
  echo "$0: warning: the command had already ended; the window is gone" >&2
  cat "$work/xterm.log" >&2
  exit 1
fi
import -window "$title" "$out"
echo "$out"
