// The benchmark's measuring parts on small known cases: the arrival detector on a recorded
// stream of output, and the lower bound against the program's own renderer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "arrival.h"
#include "lower_bound.h"
#include "show/marquee.h"
#include "terminal/screen_output.h"

namespace bbs {
namespace {

using bench::ArrivalDetector;
using bench::Clock;
using std::chrono::milliseconds;

// A picture with every kind of cell the show's has: shades and box drawing in several colours,
// a blinking cell, blanks on a coloured background.
VideoBuffer test_picture() {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const auto character =
          static_cast<std::uint8_t>((row + column) % 3 == 0 ? ' ' : 0xB0 + row % 4);
      const auto attribute = static_cast<std::uint8_t>((row * 7 + column) % 0x80);
      page.at(row, column) = Cell{character, attribute};
    }
  }
  page.at(3, 3).attribute |= 0x80;
  return page;
}

// The bytes the program's renderer sends for each update of the script, in order.
std::vector<std::string> rendered_updates(const bench::ShowScript& script, ColourMode mode) {
  TerminalShown shown;
  std::vector<std::string> updates;
  for (const bench::ShowUpdate& update : script.updates) {
    std::string out;
    render_update(shown, bench::screen_request(update), TerminalProfile{.colours = mode}, out);
    updates.push_back(out);
  }
  return updates;
}

Clock at_ms(int ms) {
  return Clock(milliseconds(ms));
}

TEST(BenchArrival, TimesThePictureAndEachFrameByTheReadThatShowsIt) {
  const bench::ShowScript script = bench::build_show_script(test_picture());
  const std::vector<std::string> updates = rendered_updates(script, ColourMode::truecolor);
  ArrivalDetector detector(script);

  // The picture in two reads: only the second leaves it complete.
  const std::string& picture = updates[0];
  detector.feed(at_ms(0), std::string_view(picture).substr(0, picture.size() / 2));
  EXPECT_FALSE(detector.picture_arrived());
  detector.feed(at_ms(1), std::string_view(picture).substr(picture.size() / 2));
  ASSERT_TRUE(detector.picture_arrived());
  EXPECT_EQ(*detector.log().picture, at_ms(1));

  // Frame 1 alone; frame 2 split over two reads of one burst; frames 3 and 4 in one read.
  const std::string& frame1 = updates[script.frame_index[0]];
  const std::string& frame2 = updates[script.frame_index[1]];
  const std::string both = updates[script.frame_index[2]] + updates[script.frame_index[3]];
  detector.feed(at_ms(800), frame1);
  detector.feed(at_ms(880), frame2.substr(0, frame2.size() - 1));
  EXPECT_FALSE(detector.log().frames[1].has_value()) << "frame 2 is not whole yet";
  detector.feed(at_ms(882), frame2.substr(frame2.size() - 1));
  detector.feed(at_ms(960), both);
  // Output that is not a frame, in a burst of its own.
  const std::string& blanking = updates[script.frame_index.back() + 1];
  detector.feed(at_ms(2000), blanking);
  detector.finish();

  const bench::ArrivalLog& log = detector.log();
  EXPECT_EQ(log.frames[0], at_ms(800));
  EXPECT_EQ(log.frames[1], at_ms(882));
  EXPECT_EQ(log.frames[2], at_ms(960));
  EXPECT_EQ(log.frames[3], at_ms(960));
  EXPECT_FALSE(log.frames[4].has_value());
  EXPECT_EQ(log.frame_bytes[0], static_cast<long long>(frame1.size()));
  EXPECT_EQ(log.frame_bytes[1], static_cast<long long>(frame2.size()));
  EXPECT_EQ(log.frame_bytes[2] + log.frame_bytes[3], static_cast<long long>(both.size()));
  EXPECT_EQ(log.other_bytes, static_cast<long long>(picture.size() + blanking.size()));
}

TEST(BenchArrival, AFrameShowsOnlyInItsOwnColours) {
  // The blanking pass writes the first full window's text in black: it must not pass for the
  // frame that shows the same text in grey.
  const bench::ShowScript script = bench::build_show_script(test_picture());
  const std::vector<std::string> updates = rendered_updates(script, ColourMode::palette256);
  ArrivalDetector detector(script);
  detector.feed(at_ms(0), updates[0]);
  detector.feed(at_ms(10), updates[script.frame_index.back() + 1]);
  detector.finish();
  for (const auto& frame : detector.log().frames) EXPECT_FALSE(frame.has_value());
}

TEST(BenchLowerBound, NeverAboveWhatTheProgramsRendererSends) {
  const bench::ShowScript script = bench::build_show_script(test_picture());
  for (ColourMode mode : {ColourMode::ansi16, ColourMode::palette256, ColourMode::truecolor}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::vector<std::string> updates = rendered_updates(script, mode);
    bench::BoundState state;
    std::optional<VideoBuffer> shown;
    for (std::size_t i = 0; i < script.updates.size(); ++i) {
      const long long bound = bench::strict_lower_bound(shown, script.updates[i].page, mode, state);
      EXPECT_LE(bound, static_cast<long long>(updates[i].size())) << "update " << i;
      EXPECT_GT(bound, 0) << "update " << i;
      shown = script.updates[i].page;
    }
  }
}

TEST(BenchLowerBound, CountsTheCheapestMoveAndPenChange) {
  VideoBuffer before;
  for (Cell& cell : before.cells) cell = Cell{'.', 0x07};
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> changes;  // columns of row 19
    long long bytes;
  };
  const Case cases[] = {
      // From column 64 back to 17: CSI 17 G or CSI 47 D, then three characters.
      {"one run", {{17, {'a', 0x07}}, {18, {'b', 0x07}}, {19, {'c', 0x07}}}, 5 + 3},
      // Two cells left: two backspaces beat CSI 2 D.
      {"backspaces", {{62, {'a', 0x07}}}, 2 + 1},
      // One unchanged cell between two runs is cheaper to rewrite than to step over.
      {"gap rewritten", {{10, {'a', 0x07}}, {12, {'b', 0x07}}}, 5 + 1 + 1 + 1},
      // Bright white in truecolor: CSI 38;2;255;255;255 m, the background kept.
      {"pen change", {{64, {'a', 0x0F}}}, 19 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VideoBuffer after = before;
    for (const auto& [column, cell] : c.changes) after.at(19, column) = cell;
    bench::BoundState state{.cursor_known = true,
                            .cursor_row = 19,
                            .cursor_column = 64,
                            .pending_wrap = false,
                            .pen_known = true,
                            .pen = 0x07};
    EXPECT_EQ(bench::strict_lower_bound(before, after, ColourMode::truecolor, state), c.bytes);
  }
}

}  // namespace
}  // namespace bbs
