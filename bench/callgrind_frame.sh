#!/bin/sh
# The user-space instructions of one marquee frame, counted by callgrind: the program plays the
# whole show once (Enter typed ahead on a pipe, the bytes to /dev/null, as a truecolor xterm),
# and callgrind counts only while play_marquee runs: its 208 updates (207 frames and the blanking
# pass), each with its pause (the 500 counted steps included), its write and its sleep. The
# count is the same on a loaded machine; the show takes its 18 s of wall time all the same.
#   bench/callgrind_frame.sh BINARY [OUTPUT]   OUTPUT: the callgrind file, for callgrind_annotate
set -eu

binary=$(realpath "$1")
output=$(realpath -m "${2:-callgrind.marquee.out}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT

cd "$(dirname "$0")/../art"
printf '\r' | TERM=xterm-256color COLORTERM=truecolor LC_ALL=C.UTF-8 \
  valgrind --tool=callgrind --log-file="$log" --callgrind-out-file="$output" \
  --toggle-collect='bbs::play_marquee*' "$binary" >/dev/null

collected=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$log")
frames=208
echo "marquee: $collected instructions in $frames updates, $((collected / frames)) a frame"
echo "profile: callgrind_annotate $output"
