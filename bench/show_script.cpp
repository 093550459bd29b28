/*
 * Reads the picture and builds the show's updates from it. A single ShowUpdate is carried through
 * the build, altered for each step and copied into the script, so each page up to the prompt keeps
 * what was drawn before it. A field that is not set again keeps its last value, which makes the
 * order of the steps matter.
 */
#include "show_script.h"

#include <fstream>
#include <iterator>

#include "show/intro_sequence.h"
#include "show/marquee.h"

namespace bbs::bench {
namespace {

// Neither wraps nor clips: the caller must choose a start from which the text fits on its row.
void write_text(VideoBuffer& page, int row, int column, std::string_view text,
                std::uint8_t attribute) {
  for (char c : text) {
    page.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  }
}

long long steps_of(float count) {
  // The cast drops any fraction: 2.5 counts as 2 steps.
  return static_cast<long long>(count);
}

}  // namespace

std::optional<VideoBuffer> read_picture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Bytes past the page are allowed and ignored.
  if (bytes.size() < kPictureHeaderBytes + kPageBytes) return std::nullopt;
  VideoBuffer page;
  for (std::size_t i = 0; i < page.cells.size(); ++i) {
    // Character and attribute alternate after the header: cell 1 is at bytes 9 and 10.
    page.cells[i].character = static_cast<std::uint8_t>(bytes[kPictureHeaderBytes + 2 * i]);
    page.cells[i].attribute = static_cast<std::uint8_t>(bytes[kPictureHeaderBytes + 2 * i + 1]);
  }
  return page;
}

ShowScript build_show_script(const VideoBuffer& picture) {
  ShowScript script;
  ShowUpdate update;
  update.kind = UpdateKind::picture;
  update.page = picture;
  update.pause_steps = steps_of(kOpeningPause);
  script.updates.push_back(update);

  int k = 0;
  for (const MarqueeFrame& frame : marquee_frames()) {
    update.kind = UpdateKind::frame;
    update.frame = ++k;
    write_text(update.page, kMarqueeRow, frame.start_column, frame.text, kFrameAttribute);
    update.pause_steps = steps_of(frame.pause_count);
    // Taken before the push, so it is the index the frame is about to get: the picture holds 0 and
    // frame 1 gets 1.
    script.frame_index.push_back(script.updates.size());
    script.updates.push_back(update);
  }

  update.kind = UpdateKind::blanking;
  update.frame = 0;
  write_text(update.page, kMarqueeRow, kWindowLeftColumn, kBlankingText, kBlankingAttribute);
  update.pause_steps = steps_of(kBlankingPause);
  script.updates.push_back(update);

  update.kind = UpdateKind::prompt;
  write_text(update.page, kPromptRow, kPromptColumn, kPromptText, kBrightAttribute);
  update.cursor_visible = true;
  update.cursor_row = kPromptRow;
  // The text is 13 characters long, so the cursor stands at column 48.
  update.cursor_column = kPromptColumn + static_cast<int>(kPromptText.size());
  update.reads_line = true;
  update.pause_steps = steps_of(kClosingPause);
  script.updates.push_back(update);

  // Starting afresh drops the prompt's cursor, its wait for Enter and its pause, so the credits
  // end the show with no steps after them.
  update = ShowUpdate{};
  update.kind = UpdateKind::credits;
  for (Cell& cell : update.page.cells) cell = Cell{' ', kBrightAttribute};
  write_text(update.page, 1, 1, kCreditLine1, kBrightAttribute);
  write_text(update.page, 2, 1, kCreditLine2, kBrightAttribute);
  script.updates.push_back(update);
  return script;
}

}  // namespace bbs::bench
