#!/bin/sh
# Runs one build's tests with ctest, showing what a person reads: no line per passing test (on a
# terminal, one progress line that rewrites itself), every failure with its output in full, and
# ctest's own summary lines; a skipped test is listed with the reason it printed. The counts are
# kept in BUILD_DIR/test-counts.txt, after LABEL (which may be empty), as "under the sanitizers,
# 137 passed, 0 failed" (", 1 skipped" after it when a test was skipped).
#   scripts/run-tests.sh BUILD_DIR JOBS LABEL [EARLIER_BUILD_DIR...]
# With earlier build directories (whose runs passed), or when a test fails, the run ends on the
# closing line of `make test`: the counts of the earlier runs and of this one, for example
#   make test: 137 passed, 0 failed; under the sanitizers, 137 passed, 0 failed
# Exits with ctest's status: non-zero when a test failed or ctest found none.
set -eu

[ $# -ge 3 ] || { echo "usage: $0 BUILD_DIR JOBS LABEL [EARLIER_BUILD_DIR...]" >&2; exit 2; }
build_dir=$1
jobs=$2
label=${3:+$3 }
shift 3

counts="$build_dir/test-counts.txt"
status_file="$build_dir/ctest-status.txt"
rm -f "$counts" "$status_file"
progress=0
[ -t 1 ] && progress=1

{
  status=0
  (cd "$build_dir" && ctest --output-on-failure -j "$jobs") 2>&1 || status=$?
  echo "$status" >"$status_file"
} | awk -v progress="$progress" -v counts="$counts" -v label="$label" '
  function clear_progress() {
    if (progress && shown) { printf "\r\033[K"; shown = 0 }
  }
  /^Test project / { next }
  !summary && /^ *Start +[0-9]+: / { failing = 0; next }
  !summary && /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    split($1, done, "/")
    if ($0 ~ / Passed +[0-9.]+ sec$/) {
      failing = 0
      if (progress) {
        printf "\r  tests %d/%d done, %d failed\033[K", done[1], done[2], failed
        shown = 1
        fflush()
      }
      next
    }
    clear_progress()
    sub(/ \.\.\.+/, " ...")  # ctest pads every name to the longest one with dots
    print
    fflush()
    # A skipped test is no failure; the reason it printed is shown after the run.
    if ($0 ~ /\*\*\*Skipped/) { ++skipped; failing = 0; next }
    failing = 1
    ++failed
    next
  }
  /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    clear_progress()
    summary = 1
    total = $NF
    failed_total = $4
    printf "%s%d passed, %d failed%s\n", label, total - failed_total - skipped, failed_total,
      skipped ? ", " skipped " skipped" : "" > counts
  }
  summary || failing { print; fflush() }
  END { clear_progress() }
'

# Why each skipped test was skipped: the line starting "skipped: " that it printed.
grep -h '^[A-Za-z_.]*: *skipped: ' "$build_dir/Testing/Temporary/LastTest.log" 2>/dev/null |
  sed 's/^/  /' || true
# A skipped test says why: the line after GoogleTest's "file:line: Skipped".
awk '/^\[ RUN +\] / { name = $NF }
     /: Skipped$/ { getline reason; print "  " name " was skipped: " reason }' \
  "$build_dir/Testing/Temporary/LastTest.log" 2>/dev/null || true

status=$(cat "$status_file" 2>/dev/null || echo 1)
if [ ! -s "$counts" ]; then
  echo "ctest printed no summary in $build_dir" >&2
  [ "$status" -ne 0 ] || status=1
  echo "${label}0 passed, 0 failed (no test ran)" >"$counts"
fi
if [ "$status" -ne 0 ] || [ $# -gt 0 ]; then
  line=""
  for earlier in "$@"; do
    line="$line$(cat "$earlier/test-counts.txt" 2>/dev/null || echo "no counts in $earlier"); "
  done
  echo "make test: $line$(cat "$counts")"
fi
exit "$status"
