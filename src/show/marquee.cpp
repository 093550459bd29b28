#include "show/marquee.h"

#include <cstddef>

namespace bbs {
namespace {

// The message followed by enough spaces to carry its last character from column 63 to 17.
constexpr std::size_t kPaddedLength = kMarqueeMessage.size() + (kWindowWidth - 1);

constexpr std::array<char, kPaddedLength> kPaddedMessage = [] {
  std::array<char, kPaddedLength> padded{};
  for (std::size_t i = 0; i < padded.size(); ++i) {
    padded[i] = i < kMarqueeMessage.size() ? kMarqueeMessage[i] : ' ';
  }
  return padded;
}();

constexpr MarqueeFrames kFrames = [] {
  const std::string_view padded{kPaddedMessage.data(), kPaddedMessage.size()};
  MarqueeFrames frames{};
  std::size_t n = 0;
  // Entry: the first k characters, ending in the window's right-hand column.
  for (int k = 1; k <= kEntryFrameCount; ++k) {
    frames[n++] = MarqueeFrame{kWindowRightColumn + 1 - k,
                               kMarqueeMessage.substr(0, static_cast<std::size_t>(k)), kFramePause};
  }
  // Scroll: a full window of the padded message, one position further each frame.
  for (std::size_t j = 0; j < static_cast<std::size_t>(kScrollFrameCount); ++j) {
    frames[n++] = MarqueeFrame{kWindowLeftColumn, padded.substr(j, kWindowWidth), kFramePause};
  }
  frames.back().pause_count = kLastFramePause;
  return frames;
}();

static_assert(kFrames.back().text.size() == static_cast<std::size_t>(kWindowWidth),
              "the last frame still fills the window from the padding");

constexpr MarqueeFrame kBlankingFrame{kWindowLeftColumn, kBlankingText, kBlankingPause};

void play_frame(TextConsole& console, Pacer& pacer, const MarqueeFrame& frame) {
  locate(console, kMarqueeRow, frame.start_column);
  print_line(console, frame.text);
  pause(console, pacer, frame.pause_count);
}

}  // namespace

const MarqueeFrames& marquee_frames() {
  return kFrames;
}

void play_marquee(TextConsole& console, Pacer& pacer) {
  for (const MarqueeFrame& frame : kFrames) play_frame(console, pacer, frame);
  // Black on black the reprinted characters are invisible: the window goes blank.
  set_foreground(console, kBlankingForeground);
  play_frame(console, pacer, kBlankingFrame);
}

}  // namespace bbs
