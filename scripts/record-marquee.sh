#!/bin/bash
# Records the show in a real 80x25 xterm on a virtual X display, from the picture through the
# marquee to the prompt, and assembles the frames into an animated GIF that loops.
#   scripts/record-marquee.sh [OUT.gif [PROGRAM]]
# OUT.gif defaults to docs/marquee.gif, PROGRAM to build/release/bbs-ad (`make build` makes it);
# the show runs in art/, the folder that holds plax.bin, with COLORTERM=truecolor. The window is
# captured as fast as it can be; each picture that differs from the one before becomes a frame,
# shown for as long as it was on the screen. The last one, the prompt, is held for 3 seconds.
# Needs the packages of `scripts/install-deps.sh animation`.
set -euo pipefail
export LC_ALL=C # $EPOCHREALTIME with a decimal point

cd "$(dirname "$0")/.."
out=${1:-docs/marquee.gif}
program=${2:-build/release/bbs-ad}
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac
case "$program" in /*) ;; *) program="$PWD/$program" ;; esac
record_seconds=19.5 # the show reaches its prompt about 17.7 seconds after it starts
hold_last_cs=300

[ -x "$program" ] || { echo "$0: no program $program; run make build" >&2; exit 2; }
for tool in Xvfb xterm xwd convert gifsicle; do
  command -v "$tool" >/dev/null || { echo "$0: $tool missing; run scripts/install-deps.sh animation" >&2; exit 2; }
done

. scripts/virtual-display.sh # the working directory is the source tree by now

# The window of scripts/screenshot.sh: a font without anti-aliasing, no border, no scroll bar.
# xterm leaves COLORTERM out of the program's environment, so env sets it there.
title="bbs-ad-marquee-$$"
(cd art && LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  exec xterm -title "$title" -geometry 80x25+0+0 -fa 'DejaVu Sans Mono:antialias=false' -fs 12 -u8 \
  -b 0 -bw 0 +sb -bg black -fg '#AAAAAA' -xrm 'XTerm*allowBoldFonts: false' -e env COLORTERM=truecolor "$program") \
  2>"$work/xterm.log" &
xterm_pid=$!

# Capture until the show has had time to reach its prompt; keep only pictures that changed.
mkdir "$work/frames"
start=$EPOCHREALTIME
# Times as $EPOCHREALTIME gives them, with six decimals: without the point, whole microseconds.
end=$(awk -v s="$start" -v d="$record_seconds" 'BEGIN { printf "%.6f", s + d }')
count=0
last_sum=""
: >"$work/times"
captures=0
previous=$start
while :; do
  now=$EPOCHREALTIME
  [ "${now/./}" -lt "${end/./}" ] || break
  xwd -silent -name "$title" >"$work/capture.xwd" 2>/dev/null || { sleep 0.01; continue; }
  captures=$((captures + 1))
  sum=$(cksum <"$work/capture.xwd")
  if [ "$sum" != "$last_sum" ]; then
    last_sum=$sum
    count=$((count + 1))
    frame=$(printf '%s/frames/%04d.xwd' "$work" "$count")
    mv "$work/capture.xwd" "$frame"
    # The change came between the capture before and this one: take the middle.
    echo "$previous $now $frame" >>"$work/times"
  fi
  previous=$now
done
if ! kill -0 "$xterm_pid" 2>/dev/null; then
  echo "$0: the show ended before the recording did:" >&2
  cat "$work/xterm.log" >&2
  exit 1
fi

# The recording starts at the first capture that shows the whole picture: its last row drawn.
first=""
while read -r _ _ frame; do
  if [ "$(convert "$frame" -crop 800x20+0+480 +repage -format '%[fx:maxima>0]' info:)" = 1 ]; then
    first=$frame
    break
  fi
done <"$work/times"
[ -n "$first" ] || { echo "$0: no capture shows the picture" >&2; exit 1; }

# Each frame lasts until the next capture that differs, in hundredths of a second; the times are
# rounded as they add up, so the whole keeps the show's pace.
awk -v first="$first" -v hold="$hold_last_cs" '
  BEGIN { n = 0 }
  $3 == first { on = 1 }
  on { time[n] = ($1 + $2) / 2; frame[n] = $3; ++n }
  END {
    shown = 0
    for (i = 0; i < n; ++i) {
      if (i + 1 < n) {
        until = int((time[i + 1] - time[0]) * 100 + 0.5)
        delay = until - shown
        shown = until
      } else {
        delay = hold
      }
      print "-delay", delay, frame[i]
    }
  }' "$work/times" >"$work/sequence"

frames=$(wc -l <"$work/sequence")
# shellcheck disable=SC2046
convert $(cat "$work/sequence") -loop 0 -layers OptimizePlus "$work/raw.gif"
gifsicle --no-warnings --no-comments --no-names -O3 "$work/raw.gif" -o "$out"
echo "$out: $frames frames from $captures captures, $(($(stat -c %s "$out") / 1024)) KiB"
