#!/bin/sh
# Runs the built fuzz targets, each for FUZZ_SECONDS, FUZZ_JOBS of them side by side.
#   scripts/fuzz.sh BUILD_DIR
# Each target works on a scratch corpus in BUILD_DIR/working-corpus/<target>, seeded from the
# committed fuzz/corpus/<target>; an input that crashes, hangs or runs out of memory is written
# to fuzz/regressions/<target>/, where the test suite replays it. At the end each target's final
# libFuzzer statistics are printed, and kept in build/fuzz-summary.txt.
set -eu

build_dir=$1
seconds=${FUZZ_SECONDS:-180}
jobs=${FUZZ_JOBS:-1}
summary=build/fuzz-summary.txt

# A target, the longest input it is given, and libFuzzer's length control: 100 (its default)
# starts with short inputs and lengthens them slowly, 0 tries every length up to the longest
# from the start. A picture file's length decides its outcome, and it may hold a 64 KiB body;
# the terminal output's faults lie in long runs of updates, which short inputs never reach. A
# caller's telnet stream reaches past libtelnet's 16 KiB subnegotiation buffer, which the
# protocol must keep it from. A drop file, and an ad file, is a few lines of a few bytes each.
# Art's faults lie in where its lengths, counts and sizes point, at any length.
targets="keyboard:4096:100 screen_image:70000:0 screen_output:4096:0 telnet_input:20000:100
drop_file:8192:100 ans_art:16384:0 xbin_art:16384:0 sauce:8192:0 ad_file:8192:100"
# FUZZ_TARGETS, if set, names the targets to run (for example FUZZ_TARGETS=telnet_input).
if [ -n "${FUZZ_TARGETS:-}" ]; then
  chosen=""
  for entry in $targets; do
    case " $FUZZ_TARGETS " in *" ${entry%%:*} "*) chosen="$chosen $entry" ;; esac
  done
  targets=$chosen
fi

run_target() {
  name=$1
  max_len=$2
  len_control=$3
  corpus=$build_dir/working-corpus/$name
  mkdir -p "$corpus" "fuzz/regressions/$name"
  echo "fuzzing $name for $seconds s (log: $build_dir/$name.log)"
  status=0
  "$build_dir/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
    -len_control="$len_control" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="fuzz/regressions/$name/" \
    "$corpus" "fuzz/corpus/$name" >"$build_dir/$name.log" 2>&1 || status=$?
  echo "$status" >"$build_dir/$name.status"
}

running=0
for entry in $targets; do
  # shellcheck disable=SC2046
  run_target $(echo "$entry" | tr : ' ') &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

mkdir -p build
: >"$summary"
failed=0
for entry in $targets; do
  name=${entry%%:*}
  status=$(cat "$build_dir/$name.status")
  files=$(find "$build_dir/working-corpus/$name" -type f | wc -l)
  {
    echo "== $name: exit status $status, working corpus $files files"
    grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|^stat::' "$build_dir/$name.log" || true
    if [ "$status" -ne 0 ]; then
      grep -E '^check failed|ERROR: |SUMMARY: |artifact_prefix|Test unit written' \
        "$build_dir/$name.log" || true
    fi
  } | tee -a "$summary"
  [ "$status" -eq 0 ] || failed=1
done
exit "$failed"
