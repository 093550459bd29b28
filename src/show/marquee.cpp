#include "show/marquee.h"

#include <cstddef>
#include <cstdint>

namespace bbs {
namespace {

// From row 24 on a new line scrolls the page: the frame is written without one there.
void write_frame_text(TextConsole& console, int row, std::string_view text) {
  if (row < kScrollRows) {
    print_line(console, text);
    return;
  }
  for (const char c : text) put_character(console, static_cast<std::uint8_t>(c));
}

void play_frame(TextConsole& console, Pacer& pacer, int row, const MarqueeFrame& frame) {
  locate(console, row, frame.start_column);
  write_frame_text(console, row, frame.text);
  pause(console, pacer, frame.pause_count);
}

}  // namespace

MarqueeTable::MarqueeTable(const AdMarquee& marquee) : row(marquee.row) {
  const std::size_t width = static_cast<std::size_t>(marquee.right - marquee.left + 1);
  const std::size_t length = marquee.message.size();
  // Enough spaces after the message to carry its last character from the right column to the
  // left one.
  padded = marquee.message + std::string(width - 1, ' ');
  const std::string_view text = padded;
  const float frame_pause = pause_count_for(marquee.frame_ms);
  frames.reserve(width - 1 + length);
  // Entry: the first k characters, ending in the window's right-hand column.
  for (std::size_t k = 1; k < width; ++k) {
    frames.push_back(
        MarqueeFrame{marquee.right + 1 - static_cast<int>(k), text.substr(0, k), frame_pause});
  }
  // Scroll: a full window of the padded message, one position further each frame.
  for (std::size_t j = 0; j < length; ++j) {
    frames.push_back(MarqueeFrame{marquee.left, text.substr(j, width), frame_pause});
  }
  if (!frames.empty()) frames.back().pause_count = kLastFramePause;
  blanking = MarqueeFrame{marquee.left, text.substr(0, width), kBlankingPause};
}

const MarqueeTable& built_in_marquee() {
  static const MarqueeTable table(built_in_ad().marquee);
  return table;
}

const MarqueeFrames& marquee_frames() {
  return built_in_marquee().frames;
}

void play_marquee(TextConsole& console, Pacer& pacer, const MarqueeTable& table) {
  for (const MarqueeFrame& frame : table.frames) play_frame(console, pacer, table.row, frame);
  // Black on black the reprinted characters are invisible: the window goes blank.
  set_foreground(console, kBlankingForeground);
  play_frame(console, pacer, table.row, table.blanking);
}

}  // namespace bbs
