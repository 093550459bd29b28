/*
 * Turns a script and an arrival log into the benchmark's numbers. script_lower_bounds walks the
 * updates in order and carries a separate terminal state for each of its two bounds, so an
 * update's cost depends on those before it. The scroll and timing functions work on measured data
 * instead.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>

#include "lower_bound.h"
#include "show/marquee.h"
#include "update_cost.h"

namespace bbs::bench {

UpdateBounds script_lower_bounds(const ShowScript& script, ColourMode mode) {
  UpdateBounds bounds;
  BoundState state;
  std::optional<VideoBuffer> before;
  TerminalShown shown;
  for (const ShowUpdate& update : script.updates) {
    bounds.strict.push_back(strict_lower_bound(before, update.page, mode, state));
    before = update.page;
    if (shown.valid) {
      bounds.program.push_back(
          static_cast<long long>(update_lower_bound(shown, update.page, mode)));
    } else {
      // Flipping the lowest bit makes every character differ from its target, so every cell is
      // counted.
      VideoBuffer unlike = update.page;  // a page no cell of which matches
      for (Cell& cell : unlike.cells) cell.character ^= 1;
      bounds.program.push_back(static_cast<long long>(
          update_lower_bound(unlike, update.page, mode, CursorPlace{}, Pen{})));
    }
    // Run for its effect on `shown`, which the next update's bound starts from; the bytes are
    // dropped.
    std::string ignored;
    render_update(shown, screen_request(update), TerminalProfile{.colours = mode}, ignored);
  }
  return bounds;
}

FrameBytes scroll_frame_bytes(const std::vector<long long>& bytes_by_frame) {
  std::vector<double> scroll;
  // Frame k is at index k - 1, so frame 47 is read from index 46.
  for (int k = kEntryFrameCount + 1; k < kMarqueeFrameCount; ++k) {
    scroll.push_back(static_cast<double>(bytes_by_frame[static_cast<std::size_t>(k - 1)]));
  }
  return FrameBytes{median(scroll), *std::max_element(scroll.begin(), scroll.end())};
}

std::vector<std::optional<double>> frame_deviations_ms(const ArrivalLog& log) {
  std::vector<std::optional<double>> deviations(log.frames.size());
  if (!log.picture) return deviations;
  for (std::size_t i = 0; i < log.frames.size(); ++i) {
    if (!log.frames[i]) continue;
    const Clock due = *log.picture + frame_due_step(static_cast<int>(i) + 1) * kStepDuration;
    deviations[i] = static_cast<double>((*log.frames[i] - due).count()) / 1e6;
  }
  return deviations;
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  // With 50 values and p 0.99, 49.5 rounds up to rank 50, index 49; the clamp below makes p 0 give
  // the smallest value.
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

}  // namespace bbs::bench
