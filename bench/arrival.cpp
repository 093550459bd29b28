#include "arrival.h"

#include <vterm.h>

#include <algorithm>
#include <array>

#include "render/glyphs.h"
#include "render/palette.h"
#include "show/intro_sequence.h"
#include "show/marquee.h"

namespace bbs::bench {
namespace {

// A burst that shows a frame beyond the one expected next may have carried several: look this
// far ahead.
constexpr int kLookAhead = 16;

// The text-mode colour a terminal colour stands for, whichever way it was sent: the 16 ANSI
// colours, the nearest of the 256-colour palette or the palette's exact 24-bit value. The
// terminal's default colours count as light grey on black. -1 for any other colour.
int text_mode_colour(const VTermColor& colour, bool foreground) {
  // The default colours are tested first because libvterm marks them with a flag on top of an
  // indexed or RGB value, which would otherwise be looked up as an ordinary colour.
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&colour)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&colour)) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 16) return (index < 8 ? 0 : 8) + kSgrColourOf[index & 7];
    const auto* found = std::find(kNearest256.begin(), kNearest256.end(), index);
    return found == kNearest256.end() ? -1 : static_cast<int>(found - kNearest256.begin());
  }
  const Rgb rgb{colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  const auto* found = std::find(kTextModePalette.begin(), kTextModePalette.end(), rgb);
  return found == kTextModePalette.end() ? -1 : static_cast<int>(found - kTextModePalette.begin());
}

}  // namespace

// The script is held by reference and must outlive the detector.
ArrivalDetector::ArrivalDetector(const ShowScript& script)
    : script_(script), vt_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
  // Sized in advance so that frame k can be stored at k - 1; a frame never seen keeps an empty
  // time and 0 bytes.
  log_.frames.resize(kMarqueeFrameCount);
  log_.frame_bytes.resize(kMarqueeFrameCount);
}

ArrivalDetector::~ArrivalDetector() {
  // This frees the screen obtained from it as well.
  vterm_free(vt_);
}

bool ArrivalDetector::shows(const VideoBuffer& page, int row, int first, int last) const {
  for (int column = first; column <= last; ++column) {
    const Cell& want = page.at(row, column);
    VTermScreenCell got{};
    // Pages count rows and columns from 1, libvterm from 0. An erased cell has no character and
    // counts as a space.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &got);
    const char32_t glyph = got.chars[0] == 0 ? U' ' : static_cast<char32_t>(got.chars[0]);
    if (glyph != glyph_code_point(want.character)) return false;
    if (text_mode_colour(got.bg, false) != background_of(want.attribute)) return false;
    // A blank shows only its background.
    if (glyph == U' ') continue;
    if (text_mode_colour(got.fg, true) != foreground_of(want.attribute)) return false;
    if ((got.attrs.blink != 0) != blinks(want.attribute)) return false;
  }
  return true;
}

bool ArrivalDetector::shows_text(int row, int column, std::string_view text) const {
  for (char c : text) {
    VTermScreenCell got{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column++ - 1}, &got);
    // Unlike in shows(), an erased cell does not match a space here, and colours are ignored.
    if (got.chars[0] != static_cast<std::uint32_t>(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void ArrivalDetector::feed(Clock at, std::string_view bytes) {
  // The old burst is closed before the new bytes are added, so they count towards the new one. A
  // gap of exactly kBurstGap still continues the burst.
  if (last_read_ && at - *last_read_ > kBurstGap) close_burst();
  last_read_ = at;
  burst_bytes_ += static_cast<long long>(bytes.size());
  log_.total_bytes += static_cast<long long>(bytes.size());
  vterm_input_write(vt_, bytes.data(), bytes.size());

  if (!log_.picture) {
    const VideoBuffer& picture = script_.updates.front().page;
    bool complete = true;
    // The bottom-right cell is left out: bbs-ad never writes it, so that no terminal scrolls.
    for (int row = 1; row <= kRows && complete; ++row) {
      complete = shows(picture, row, 1, row == kRows ? kColumns - 1 : kColumns);
    }
    if (!complete) return;
    log_.picture = at;
  }
  const int last_frame = std::min(next_frame_ + kLookAhead, kMarqueeFrameCount);
  // The highest match wins, and the frames skipped before it get the same time: with next_frame_
  // at 5, frames 21 down to 5 are tried, and if 7 shows, then 5, 6 and 7 arrive now and 8 is next.
  for (int k = last_frame; k >= next_frame_; --k) {
    const MarqueeFrame& frame = marquee_frames()[static_cast<std::size_t>(k - 1)];
    if (!shows(script_.frame(k).page, kMarqueeRow, frame.start_column, kWindowRightColumn)) {
      continue;
    }
    for (int arrived = next_frame_; arrived <= k; ++arrived) {
      log_.frames[static_cast<std::size_t>(arrived - 1)] = at;
      burst_frames_.push_back(arrived);
    }
    next_frame_ = k + 1;
    break;
  }
  if (!log_.prompt && shows_text(kPromptRow, kPromptColumn, kPromptText)) log_.prompt = at;
  if (!log_.credits && shows_text(1, 1, kCreditLine1) && shows_text(2, 1, kCreditLine2)) {
    log_.credits = at;
  }
}

void ArrivalDetector::close_burst() {
  if (burst_frames_.empty()) {
    log_.other_bytes += burst_bytes_;
  } else {
    const long long share = burst_bytes_ / static_cast<long long>(burst_frames_.size());
    long long rest = burst_bytes_ - share * static_cast<long long>(burst_frames_.size());
    for (int k : burst_frames_) {
      // The first frame takes the remainder, so no byte is lost: 100 bytes over 3 frames give 34,
      // 33 and 33.
      log_.frame_bytes[static_cast<std::size_t>(k - 1)] = share + rest;
      rest = 0;
    }
  }
  burst_bytes_ = 0;
  burst_frames_.clear();
}

void ArrivalDetector::finish() {
  // No later read will come to close the last burst, so until this call its bytes are only in
  // total_bytes.
  close_burst();
  last_read_.reset();
}

}  // namespace bbs::bench
