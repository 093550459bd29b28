// The whole show's output as the terminal receives it, in every family, colour mode and
// character set, against figures recorded from the program: the bytes of every update and the
// moment of every sleep. A change meant to leave the show as it is (a new way to describe it,
// a cheaper renderer) must leave these as they were.
#include <gtest/gtest.h>

#include <cstdint>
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

constexpr TerminalProfile kBbs{.family = TerminalFamily::ansi_bbs,
                               .characters = CharacterSet::cp437};
constexpr TerminalProfile kDec{.family = TerminalFamily::dec,
                               .characters = CharacterSet::dec_graphics};
constexpr TerminalProfile kDumb{.family = TerminalFamily::dumb, .characters = CharacterSet::cp437};

const RecordedShow kRecordedShows[] = {
    {"xterm 16", TerminalProfile{}, 25, 18186, 0x569db647b5a83cf1, 210, 0x6114836ff7e121c8},
    {"xterm 256", TerminalProfile{.colours = ColourMode::palette256}, 25, 22110, 0xc690ddfd65f832b3,
     210, 0x6114836ff7e121c8},
    {"xterm truecolor", TerminalProfile{.colours = ColourMode::truecolor}, 25, 26656,
     0x4a757201071abaad, 210, 0x6114836ff7e121c8},
    {"xterm truecolor 24 rows", TerminalProfile{.colours = ColourMode::truecolor}, 24, 26289,
     0xcc3f5b61041f68c1, 210, 0x6114836ff7e121c8},
    {"linux, bright as bold", TerminalProfile{.bright_as_bold = true}, 25, 19278,
     0x43af6a5840ea8e9e, 210, 0x6114836ff7e121c8},
    {"bbs cp437", kBbs, 25, 17342, 0xbe5fc01cfb03f7dc, 210, 0x6114836ff7e121c8},
    {"bbs cp437 24 rows", kBbs, 24, 17097, 0xc93f7eca9656b103, 210, 0x6114836ff7e121c8},
    {"bbs utf8", TerminalProfile{.family = TerminalFamily::ansi_bbs}, 25, 19270, 0x31305fa096d85c10,
     210, 0x6114836ff7e121c8},
    {"dec", kDec, 25, 18893, 0xb9fbcb980f4843fb, 210, 0x6114836ff7e121c8},
    {"dumb", kDumb, 25, 256, 0x7cffe512e51b67c6, 2, 0xe588e8e1ff605468},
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
