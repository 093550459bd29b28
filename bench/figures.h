// The figures of one played show, computed from what the arrival detector logged, and the lower
// bound of the bytes over the same updates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "arrival.h"
#include "render/screen_output.h"

namespace bbs::bench {

// The lower bounds of each update of the script, in order.
struct UpdateBounds {
  // The run-by-run bound of update_cost.h, from the cursor and pen where the program's
  // renderer leaves them; the first page counts every cell.
  std::vector<long long> program;
  // The stricter one of lower_bound.h.
  std::vector<long long> strict;
};
UpdateBounds script_lower_bounds(const ShowScript& script, ColourMode mode);

// Median and largest of the bytes of the scroll frames 47 to 206. Frame 207 stays up for one
// step only: the blanking pass follows it within the same burst of output, so its bytes cannot
// be told apart from the blanking's and it is left out.
struct FrameBytes {
  double median = 0;
  double largest = 0;
};
FrameBytes scroll_frame_bytes(const std::vector<long long>& bytes_by_frame);

// Each frame's arrival minus its due time on the step schedule anchored at the picture, in
// milliseconds; nothing for a frame that never showed.
std::vector<std::optional<double>> frame_deviations_ms(const ArrivalLog& log);

double median(std::vector<double> values);
double percentile(std::vector<double> values, double p);  // nearest rank, p in [0, 1]

}  // namespace bbs::bench
