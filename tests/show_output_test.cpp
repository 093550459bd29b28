// The whole show's output as the terminal receives it, in every family, colour mode and
// character set, against figures recorded from the program: the bytes of every update and the
// moment of every sleep. A change meant to leave the show as it is (a new way to describe it,
// a cheaper renderer) must leave these as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ad/ad_file.h"
#include "console/text_console.h"
#include "host/headless_host.h"
#include "render/terminal_families.h"
#include "show/intro_sequence.h"
#include "support/fake_clock.h"
#include "support/fingerprint.h"
#include "support/show_directory.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

using testing::fingerprint;

struct ShowRun {
  std::string output;
  std::uint64_t sleeps_fingerprint = fingerprint("");
  std::size_t sleeps = 0;
};

// The timeline played from the shipped picture's folder on fake time, "ok" and Enter typed at
// the prompt, then the screen given back as the program's end gives it.
ShowRun play_recorded_show(const TerminalProfile& profile, int rows, const Advertisement& ad) {
  testing::ShowDirectory directory;
  testing::ScopedWorkingDirectory in_dir(directory.path());
  HeadlessHost host;
  host.profile = profile;
  host.shown.rows = rows;
  host.shown.columns = kColumns;
  testing::FakeClock fake;
  host.clock = fake.clock();
  for (const char byte : {'o', 'k', '\r'}) host.keys.push_back(character_key(byte));
  TextConsole console{host};
  console.plain_lines = capabilities_of(profile.family).plain_lines;
  Pacer pacer;
  play_timeline(console, pacer, ad);
  present(console);
  host.give_back(console.cursor_row, console.cursor_column);

  ShowRun run{.output = host.output};
  for (const Nanoseconds deadline : fake.sleeps()) {
    const std::string moment = std::to_string(deadline.count()) + ",";
    run.sleeps_fingerprint = fingerprint(moment, run.sleeps_fingerprint);
  }
  run.sleeps = fake.sleeps().size();
  return run;
}

struct RecordedShow {
  const char* name;
  TerminalProfile profile;
  int rows;
  std::size_t bytes;
  std::uint64_t fingerprint;
  std::size_t sleeps;
  std::uint64_t sleeps_fingerprint;
};

// A terminal's profile as its type gives it, in a colour mode and character set.
TerminalProfile typed(const char* type, ColourMode colours = ColourMode::ansi16,
                      std::optional<CharacterSet> characters = std::nullopt) {
  TerminalProfile profile = profile_for_terminal_type(type, characters);
  if (colours != ColourMode::ansi16) profile.colours = colours;
  return profile;
}

const RecordedShow kRecordedShows[] = {
    {"xterm 16", typed("xterm"), 25, 15186, 0x5b62e8063768a80d, 210, 0x6114836ff7e121c8},
    {"xterm 256", typed("xterm", ColourMode::palette256), 25, 18057, 0x3f537704abc8b045, 210,
     0x6114836ff7e121c8},
    {"xterm truecolor", typed("xterm", ColourMode::truecolor), 25, 21275, 0x075784091827e15a, 210,
     0x6114836ff7e121c8},
    {"xterm truecolor 24 rows", typed("xterm", ColourMode::truecolor), 24, 21025,
     0xf21c78b366d4a731, 210, 0x6114836ff7e121c8},
    {"linux", typed("linux"), 25, 15765, 0xb4c414283b5305a1, 210, 0x6114836ff7e121c8},
    {"bbs cp437", typed("ansi-bbs"), 25, 13845, 0x81b238550214ab21, 210, 0x6114836ff7e121c8},
    {"bbs cp437 24 rows", typed("ansi-bbs"), 24, 13714, 0x6b0105c8381e9068, 210,
     0x6114836ff7e121c8},
    {"bbs utf8", typed("ansi-bbs", ColourMode::ansi16, CharacterSet::utf8), 25, 15773,
     0x97bff2ccb24767c3, 210, 0x6114836ff7e121c8},
    {"syncterm", typed("syncterm"), 25, 13829, 0x468859b40ebf1466, 210, 0x6114836ff7e121c8},
    {"dec", typed("vt100"), 25, 14732, 0xd4b41a1920df3715, 210, 0x6114836ff7e121c8},
    {"dumb", typed("dumb"), 25, 255, 0xbc164fb9a9cca0ce, 2, 0xe588e8e1ff605468},
};

// The built-in ad, and the shipped ad file that describes it, give the same recorded show.
TEST(ShowOutput, TheWholeShowIsTheRecordedBytesInEveryFamily) {
  const AdRead shipped = read_ad_file(BBS_AD_SOURCE_DIR "/art/ghost-meadow.toml");
  ASSERT_TRUE(shipped.ad) << shipped.error;
  for (const auto& [ad_name, ad] :
       {std::pair{"built-in", &built_in_ad()}, std::pair{"ghost-meadow.toml", &*shipped.ad}})
    for (const RecordedShow& recorded : kRecordedShows) {
      SCOPED_TRACE(std::string(ad_name) + ", " + recorded.name);
      const ShowRun run = play_recorded_show(recorded.profile, recorded.rows, *ad);
      EXPECT_EQ(run.output.size(), recorded.bytes);
      EXPECT_EQ(fingerprint(run.output), recorded.fingerprint)
          << std::hex << "0x" << fingerprint(run.output);
      EXPECT_EQ(run.sleeps, recorded.sleeps);
      EXPECT_EQ(run.sleeps_fingerprint, recorded.sleeps_fingerprint)
          << std::hex << "0x" << run.sleeps_fingerprint;
    }
}

}  // namespace
}  // namespace bbs
