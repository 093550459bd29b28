// The headless host plays any family: the marquee over the shipped picture, rendered for a
// terminal of each family's row, read back by an emulator of that family.
#include "host/headless_host.h"

#include <gtest/gtest.h>

#include "console/text_console.h"
#include "render/terminal_families.h"
#include "show/marquee.h"
#include "support/fake_clock.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

TEST(HeadlessHost, PlaysTheMarqueeForEveryFamily) {
  for (const FamilyCapabilities& family : terminal_families()) {
    // Plain lines draw no page (tests/plain_lines_test).
    if (family.plain_lines) continue;
    SCOPED_TRACE(family.name);
    HeadlessHost host;
    host.profile = TerminalProfile{.family = family.family, .characters = family.characters};
    testing::FakeClock fake;
    host.clock = fake.clock();
    TextConsole console{host};
    console.page() = testing::shipped_picture_page();
    locate(console, 20, 1);
    Pacer pacer;
    play_marquee(console, pacer);
    present(console);
    host.give_back(20, 1);

    testing::EmulatedTerminal terminal(kRows, kColumns, host.profile);
    const std::string out = std::string(take_over_sequence(family.family)) + host.output;
    EXPECT_EQ(testing::stray_byte_for(out, host.profile), "");
    terminal.feed(out);
    EXPECT_EQ(terminal.difference_from(console.page()), "");
    EXPECT_TRUE(terminal.pen_is_default());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_row(), 20);
    EXPECT_EQ(terminal.cursor_column(), 1);
  }
}

}  // namespace
}  // namespace bbs
