// Watches a presenter's output as a terminal shows it, and times what the viewer sees: when the
// picture is complete, when each marquee frame shows in the window, when the prompt and the
// credits appear. Each read of the terminal's output is fed with the time it was read; a read
// that leaves the screen showing something counts as its arrival.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "show_script.h"

struct VTerm;
struct VTermScreen;

namespace bbs::bench {

using Clock = std::chrono::nanoseconds;  // monotonic time of a read

// Reads closer together than this belong to one burst: one update of the screen.
inline constexpr Clock kBurstGap{std::chrono::milliseconds(5)};

struct ArrivalLog {
  std::optional<Clock> picture;              // the first read after which the page is complete
  std::vector<std::optional<Clock>> frames;  // marquee frame k at frames[k - 1]
  std::optional<Clock> prompt;
  std::optional<Clock> credits;
  long long total_bytes = 0;
  // The bytes of the burst in which each frame arrived (shared evenly when several arrived in
  // one burst), and of the bursts in which no frame arrived.
  std::vector<long long> frame_bytes;
  long long other_bytes = 0;
};

class ArrivalDetector {
 public:
  explicit ArrivalDetector(const ShowScript& script);
  ~ArrivalDetector();
  ArrivalDetector(const ArrivalDetector&) = delete;
  ArrivalDetector& operator=(const ArrivalDetector&) = delete;

  // One read of the terminal's output, read at `at`.
  void feed(Clock at, std::string_view bytes);
  // The output has ended: the last burst is counted.
  void finish();

  bool picture_arrived() const { return log_.picture.has_value(); }
  bool credits_arrived() const { return log_.credits.has_value(); }
  const ArrivalLog& log() const { return log_; }

 private:
  // Whether the screen shows `page`'s cells of `row` from `first` to `last`.
  bool shows(const VideoBuffer& page, int row, int first, int last) const;
  bool shows_text(int row, int column, std::string_view text) const;
  void close_burst();

  const ShowScript& script_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  ArrivalLog log_;
  int next_frame_ = 1;
  // The burst being read.
  std::optional<Clock> last_read_;
  long long burst_bytes_ = 0;
  std::vector<int> burst_frames_;
};

}  // namespace bbs::bench
