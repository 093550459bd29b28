#include "screen_image_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "console/screen_image.h"
#include "render/screen_output.h"
#include "support/terminal_bytes.h"

namespace bbs::fuzz {
namespace {

static_assert(sizeof(DisplayMemory) == kDisplayMemoryBytes, "display memory is one run of bytes");

// The header's fields, read here byte by byte from the file's layout: the kind marker, the
// segment and offset words (never used), and the body length word, little-endian.
constexpr std::size_t kHeaderBytes = 7;
constexpr std::size_t kBodyLengthLow = 5;
constexpr std::size_t kBodyLengthHigh = 6;
constexpr std::uint8_t kUsualMarker = 0xFD;
constexpr int kBadFileMode = 54;

// A directory of this process's own for the picture file, removed when the process ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bbs-ad-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// What display memory holds before the load: a pattern unlike any file, so a byte stored where
// no body byte belongs shows.
std::uint8_t memory_byte_before(std::size_t i) {
  return static_cast<std::uint8_t>((i * 37 + 11) & 0xFF);
}

std::array<std::uint8_t, kDisplayMemoryBytes> bytes_of(const DisplayMemory& memory) {
  std::array<std::uint8_t, kDisplayMemoryBytes> bytes;
  std::memcpy(bytes.data(), &memory, bytes.size());
  return bytes;
}

// The descriptor the next open would get: the lowest free one, so a file left open shows.
int lowest_free_descriptor() {
  const int fd = open("/dev/null", O_RDONLY);
  if (fd >= 0) close(fd);
  return fd;
}

struct ExpectedLoad {
  int error_number;
  std::size_t bytes_placed;
};

ExpectedLoad expected_load(std::span<const std::uint8_t> file, std::size_t destination) {
  if (file.size() < kHeaderBytes) return {kBadFileMode, 0};
  const std::size_t length = file[kBodyLengthLow] | (std::size_t{file[kBodyLengthHigh]} << 8);
  const std::size_t in_file = file.size() - kHeaderBytes;
  const std::size_t room =
      destination < kDisplayMemoryBytes ? kDisplayMemoryBytes - destination : 0;
  return {in_file < length ? kBadFileMode : 0, std::min({length, in_file, room})};
}

// The page drawn in full, in a colour mode chosen by `choice`.
std::string rendering_failure(const VideoBuffer& page, std::size_t choice) {
  constexpr std::array<ColourMode, 3> kModes = {ColourMode::ansi16, ColourMode::palette256,
                                                ColourMode::truecolor};
  const ColourMode mode = kModes[choice % kModes.size()];
  TerminalShown shown;
  std::string out;
  render_update(shown, ScreenRequest{&page, 19, 48, true, CursorShape::lower_half},
                TerminalProfile{.colours = mode}, out);
  if (std::string stray = testing::stray_control_byte(out); !stray.empty()) {
    return "the loaded page drawn in colour mode " + std::to_string(static_cast<int>(mode)) + ": " +
           stray;
  }
  return {};
}

}  // namespace

std::string screen_image_failure(std::span<const std::uint8_t> file) {
  static const ScratchDirectory directory;
  if (directory.path().empty()) return "no scratch directory for the picture file";
  const std::filesystem::path path = directory.path() / "plax.bin";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) return "the picture file could not be written";
  }
  // Loads that start anywhere in display memory, or just past it, are tried too: 129 bytes a
  // step reach from the page's start to past the end of display memory.
  const std::size_t destination =
      file.empty() || file[0] == kUsualMarker ? 0 : std::size_t{file[0]} * 129;

  std::array<std::uint8_t, kDisplayMemoryBytes> before;
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = memory_byte_before(i);
  DisplayMemory memory;
  std::memcpy(&memory, before.data(), before.size());
  const int free_descriptor = lowest_free_descriptor();

  const ImageRead read = read_memory_image(memory, path.string(), destination);

  const std::string where = " (a " + std::to_string(file.size()) + "-byte file loaded at " +
                            std::to_string(destination) + ")";
  if (lowest_free_descriptor() != free_descriptor) return "the file is left open" + where;
  const ExpectedLoad expected = expected_load(file, destination);
  if (read.error_number != expected.error_number) {
    return "error " + std::to_string(read.error_number) + ", expected " +
           std::to_string(expected.error_number) + where;
  }
  if (read.bytes_placed != expected.bytes_placed) {
    return std::to_string(read.bytes_placed) + " bytes placed, expected " +
           std::to_string(expected.bytes_placed) + where;
  }
  std::array<std::uint8_t, kDisplayMemoryBytes> expected_memory = before;
  if (expected.bytes_placed > 0) {
    std::memcpy(expected_memory.data() + destination, file.data() + kHeaderBytes,
                expected.bytes_placed);
  }
  const std::array<std::uint8_t, kDisplayMemoryBytes> after = bytes_of(memory);
  if (std::memcmp(after.data(), expected_memory.data(), after.size()) != 0) {
    const auto differs = static_cast<std::size_t>(
        std::mismatch(after.begin(), after.end(), expected_memory.begin()).first - after.begin());
    const bool placed = differs >= destination && differs - destination < expected.bytes_placed;
    return "display memory byte " + std::to_string(differs) + " is " +
           std::to_string(after[differs]) + ", expected " +
           std::to_string(expected_memory[differs]) + (placed ? " from the body" : " as before") +
           where;
  }
  return rendering_failure(memory.page, file.size());
}

}  // namespace bbs::fuzz
