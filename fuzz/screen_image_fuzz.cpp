// Fuzzes the screen image load and the terminal output with arbitrary picture files: whatever
// the file holds, the load stays inside display memory, and the page it leaves reaches the
// terminal as glyphs and the renderer's own sequences only, never as a control byte of the
// file's.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console/screen_image.h"
#include "support/terminal_bytes.h"
#include "terminal/screen_output.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Every run works in one directory of its own, made at the first input.
void enter_work_directory() {
  static bool entered = false;
  if (entered) return;
  char pattern[] = "/tmp/bbs-ad-fuzz-XXXXXX";
  require(mkdtemp(pattern) != nullptr);
  require(chdir(pattern) == 0);
  entered = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_work_directory();
  {
    std::ofstream file("PLAX.BIN", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // The destination comes from the input too, so loads that start anywhere are tried.
  const std::size_t destination = size > 0 ? (data[0] * 131u) % (bbs::kDisplayMemoryBytes + 64) : 0;
  bbs::DisplayMemory memory;
  const bbs::ImageRead read = bbs::read_memory_image(memory, "plax.bin", destination);
  require(read.bytes_placed <= bbs::kDisplayMemoryBytes);
  require(read.error_number == 0 || read.error_number == 54);

  for (bbs::ColourMode mode :
       {bbs::ColourMode::ansi16, bbs::ColourMode::palette256, bbs::ColourMode::truecolor}) {
    bbs::TerminalShown shown;
    shown.rows = 1 + (size % 30);
    shown.columns = 1 + (size % 90);
    std::string out;
    bbs::render_update(shown, bbs::ScreenRequest{&memory.page}, mode, out);
    // An update over the first one: the page changed by the hidden pages' bytes.
    bbs::VideoBuffer next = memory.page;
    for (std::size_t i = 0; i < next.cells.size(); i += 7) {
      next.cells[i].character ^= memory.hidden_pages[i];
      next.cells[i].attribute ^= memory.hidden_pages[i + 1];
    }
    bbs::render_update(shown, bbs::ScreenRequest{&next, 19, 48, true, bbs::CursorShape::lower_half},
                       mode, out);
    require(bbs::testing::stray_control_byte(out).empty());
  }
  return 0;
}
