// The show drawn the simplest way: every update rewrites the whole page from the top-left
// corner, each cell with its complete SGR (reset, blink, foreground, background). Pauses sleep
// to absolute deadlines; with --busy they spin on a busy loop calibrated at start instead, and
// no clock is read during the show.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "presenter.h"
#include "render/glyphs.h"
#include "render/palette.h"
#include "render/screen_output.h"

namespace bbs::bench {
namespace {

void append_colour(std::string& out, int colour, bool foreground, ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16:
      out += std::to_string((foreground ? (colour < 8 ? 30 : 90) : (colour < 8 ? 40 : 100)) +
                            kSgrColourOf[colour & 7]);
      break;
    case ColourMode::palette256:
      out += foreground ? "38;5;" : "48;5;";
      out += std::to_string(kNearest256[colour]);
      break;
    case ColourMode::truecolor:
      out += foreground ? "38;2;" : "48;2;";
      out += std::to_string(kTextModePalette[colour].red) + ';' +
             std::to_string(kTextModePalette[colour].green) + ';' +
             std::to_string(kTextModePalette[colour].blue);
      break;
  }
}

std::string full_page(const ShowUpdate& update, ColourMode mode) {
  std::string out = "\x1b[H";
  for (const Cell& cell : update.page.cells) {
    out += "\x1b[0;";
    if (blinks(cell.attribute)) out += "5;";
    append_colour(out, foreground_of(cell.attribute), true, mode);
    out += ';';
    append_colour(out, background_of(cell.attribute), false, mode);
    out += 'm';
    out += glyph_utf8(cell.character);
  }
  if (update.cursor_visible) {
    out += "\x1b[" + std::to_string(update.cursor_row) + ";" +
           std::to_string(update.cursor_column) + "H\x1b[?25h";
  } else {
    out += "\x1b[?25l";
  }
  return out;
}

// The counted loop: one single-precision step, then `spins` more to make up the step's time.
volatile float busy_count = 0.0f;

void count_steps(long long steps, long long spins) {
  for (long long s = 0; s < steps; ++s) {
    busy_count = busy_count + 1.0f;
    for (long long i = 0; i < spins; ++i) busy_count = busy_count + 1.0f;
  }
  busy_count = 0.0f;
}

// How many spins make one step last its time, measured once over 20 ms.
long long calibrate_spins() {
  constexpr long long kTrial = 1'000'000;
  const auto start = monotonic_now();
  long long spun = 0;
  while (monotonic_now() - start < std::chrono::milliseconds(20)) {
    count_steps(1, kTrial);
    spun += kTrial;
  }
  const double per_spin = static_cast<double>((monotonic_now() - start).count()) / spun;
  return static_cast<long long>(static_cast<double>(kStepDuration.count()) / per_spin);
}

}  // namespace
}  // namespace bbs::bench

int main(int argc, char** argv) {
  using namespace bbs::bench;
  const bool busy = argc > 1 && std::strcmp(argv[1], "--busy") == 0;
  const auto script = load_show();
  if (!script) return 1;
  const bbs::ColourMode mode =
      bbs::colour_mode_from_environment(std::getenv("COLORTERM"), std::getenv("TERM"));
  RawKeyboard keyboard;
  const long long spins = busy ? calibrate_spins() : 0;
  SleepingSchedule schedule;

  write_all("\x1b[?25l\x1b[2J");
  for (const ShowUpdate& update : script->updates) {
    write_all(full_page(update, mode));
    if (update.reads_line) keyboard.read_line();
    if (busy) {
      count_steps(update.pause_steps, spins);
    } else {
      schedule.pause(update.pause_steps);
    }
  }
  write_all("\x1b[0m\x1b[3;1H\x1b[?25h");
  return 0;
}
