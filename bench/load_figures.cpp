/*
 * Reduces the callers' logs to one set of load figures, and divides the processors between calls
 * and harness. load_figures passes once over the callers, updating counts and maxima while it
 * pools deviations, jitters and start times; the percentiles and the median come from those pools
 * after the loop. split_cores is independent of it.
 */
#include "load_figures.h"

#include <algorithm>
#include <cmath>

#include "figures.h"
#include "show/pause.h"

namespace bbs::bench {
namespace {

double ms(Clock d) {
  return static_cast<double>(d.count()) / 1e6;
}

}  // namespace

LoadFigures load_figures(const std::vector<CallerSeen>& callers) {
  LoadFigures f;
  f.callers = static_cast<int>(callers.size());
  const double nominal_s = static_cast<double>(kShowSteps * kStepDuration.count()) / 1e9;
  std::vector<double> deviations;
  std::vector<double> jitters;
  std::vector<double> exec_to_first_page;
  for (const CallerSeen& caller : callers) {
    const ArrivalLog& log = *caller.log;
    std::vector<double> here;
    for (const auto& d : frame_deviations_ms(log)) {
      if (d) here.push_back(*d);
    }
    // median gives NaN for an empty list, so a caller with no timed frame gets offset 0 instead.
    const double offset = here.empty() ? 0 : median(here);
    double largest_here = 0;
    for (const double d : here) {
      largest_here = std::max(largest_here, std::abs(d));
      deviations.push_back(std::abs(d));
      // Deviations of 12, 13 and 15 ms have offset 13, so the jitters are 1, 0 and 2.
      jitters.push_back(std::abs(d - offset));
    }
    f.largest_deviation_ms = std::max(f.largest_deviation_ms, largest_here);
    f.callers_late += largest_here > 10.0 ? 1 : 0;
    if (std::abs(offset) > std::abs(f.largest_offset_ms)) f.largest_offset_ms = offset;
    // `here` holds only frames that arrived, so equal sizes mean none is missing.
    const bool every_frame = here.size() == log.frames.size();
    if (log.picture && log.credits && every_frame) ++f.complete;
    if (log.picture && log.credits) {
      const double length = ms(*log.credits - *log.picture) / 1e3;
      f.largest_length_error_pct =
          std::max(f.largest_length_error_pct, std::abs(100.0 * (length - nominal_s) / nominal_s));
    }
    if (log.picture) {
      f.slowest_first_page_ms =
          std::max(f.slowest_first_page_ms, ms(*log.picture - caller.connect_started));
      if (caller.exec_at) exec_to_first_page.push_back(ms(*log.picture - *caller.exec_at));
    }
  }
  for (const double j : jitters) f.largest_jitter_ms = std::max(f.largest_jitter_ms, j);
  f.p99_deviation_ms = deviations.empty() ? 0 : percentile(deviations, 0.99);
  f.p99_jitter_ms = jitters.empty() ? 0 : percentile(jitters, 0.99);
  if (!exec_to_first_page.empty()) {
    f.median_exec_to_first_page_ms = median(exec_to_first_page);
    f.largest_exec_to_first_page_ms = percentile(exec_to_first_page, 1.0);
  }
  return f;
}

CoreSplit split_cores(const std::vector<int>& allowed, int calls_wanted, int harness_wanted) {
  const auto n = static_cast<int>(allowed.size());
  int calls = 0;
  if (calls_wanted > 0 && calls_wanted < n) {
    calls = calls_wanted;
  } else if (calls_wanted == 0 && n >= 6) {
    // With 8 processors and no wishes, 8 / 3 gives the harness 2 and the calls 6; the clamp keeps
    // at least 2 for each side.
    calls = n - std::clamp(harness_wanted > 0 ? harness_wanted : n / 3, 2, n - 2);
  }
  // Still 0 when the calls wanted every processor or more, or wanted 0 with fewer than 6 there.
  if (calls == 0) return CoreSplit{allowed, allowed, false};
  return CoreSplit{std::vector<int>(allowed.begin(), allowed.begin() + calls),
                   std::vector<int>(allowed.begin() + calls, allowed.end()), true};
}

}  // namespace bbs::bench
