// Loading the screen image file into display memory, from real files in a temporary working
// directory.
#include "console/screen_image.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/headless_host.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "terminal/host_terminal.h"

namespace bbs {
namespace {

constexpr std::size_t kWholeMemory = kDisplayMemoryBytes;

// A header written out byte by byte, little-endian, independent of the loader's own decoding.
std::string header(std::uint16_t body_length, std::uint8_t marker = 0xFD,
                   std::uint16_t segment = 0xB800, std::uint16_t offset = 0) {
  const auto byte = [](unsigned value) { return static_cast<char>(value & 0xFF); };
  return {byte(marker),      byte(segment),     byte(segment >> 8),    byte(offset),
          byte(offset >> 8), byte(body_length), byte(body_length >> 8)};
}

// The body byte at position `i`: a pattern that does not repeat on page or cell boundaries, so a
// byte stored one place off shows.
std::uint8_t body_byte(std::size_t i) {
  return static_cast<std::uint8_t>(i % 251 + 1);
}

std::string body(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(body_byte(i));
  return bytes;
}

// Display memory as one run of bytes, the page first.
std::vector<std::uint8_t> bytes_of(const DisplayMemory& memory) {
  std::vector<std::uint8_t> bytes;
  for (const Cell& cell : memory.page.cells) {
    bytes.push_back(cell.character);
    bytes.push_back(cell.attribute);
  }
  bytes.insert(bytes.end(), memory.hidden_pages.begin(), memory.hidden_pages.end());
  return bytes;
}

// Where `memory` differs from a cleared display memory holding body bytes 0 to `placed` - 1
// from byte `destination` on; empty when it matches.
std::string difference_from_loaded(const DisplayMemory& memory, std::size_t destination,
                                   std::size_t placed) {
  std::vector<std::uint8_t> expected = bytes_of(DisplayMemory{});
  for (std::size_t i = 0; i < placed; ++i) expected.at(destination + i) = body_byte(i);
  const std::vector<std::uint8_t> actual = bytes_of(memory);
  const auto [differs, ignored] = std::mismatch(actual.begin(), actual.end(), expected.begin());
  if (differs == actual.end()) return "";
  const auto at = static_cast<std::size_t>(differs - actual.begin());
  return "byte " + std::to_string(at) + " is " + std::to_string(actual[at]) + ", expected " +
         std::to_string(expected[at]);
}

// The descriptor the next open would get: the lowest free one, so a file left open shows.
int lowest_free_descriptor() {
  const int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

// A working directory of its own for each test.
class ScreenImage : public ::testing::Test {
 protected:
  bbs::testing::TempDir dir;
  bbs::testing::ScopedWorkingDirectory in_dir{dir.path()};
  DisplayMemory memory;
};

struct ImageCase {
  const char* what;
  std::string file;  // what "plax.bin" holds
  std::size_t destination;
  int error_number;
  std::size_t placed;  // body bytes expected in display memory
};

TEST_F(ScreenImage, StoresTheBodyFromTheDestinationOnAndReportsShortFiles) {
  const ImageCase cases[] = {
      {"a whole page", header(4000) + body(4000), 0, 0, 4000},
      {"a marker other than 0xFD", header(4000, 0x00) + body(4000), 0, 0, 4000},
      {"odd segment and offset fields", header(4000, 0xFD, 0x1234, 0x0F9F) + body(4000), 0, 0,
       4000},
      {"bytes after the body are not read", header(4000) + body(4000) + "trailing", 0, 0, 4000},
      {"an empty body changes nothing", header(0) + body(100), 0, 0, 0},
      {"a body past the page goes on into the hidden pages", header(6000) + body(6000), 0, 0, 6000},
      {"a 65535-byte body fills display memory and drops the rest", header(65535) + body(65535), 0,
       0, kWholeMemory},
      {"a destination inside the page", header(20) + body(20), 3990, 0, 20},
      {"a destination past display memory stores nothing", header(20) + body(20), kWholeMemory + 10,
       0, 0},
      {"2007 bytes for a page: rows 1 to 12 and 40 columns of row 13", header(4000) + body(2000), 0,
       54, 2000},
      {"short past the end of display memory is still found", header(65535) + body(40000), 0, 54,
       kWholeMemory},
      {"a header and no body", header(4000), 0, 54, 0},
      {"a 5-byte file", header(4000).substr(0, 5), 0, 54, 0},
      {"an empty file", "", 0, 54, 0},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("plax.bin", c.file);
    memory = DisplayMemory{};
    const int free_descriptor = lowest_free_descriptor();

    const ImageRead result = read_memory_image(memory, "plax.bin", c.destination);

    EXPECT_EQ(lowest_free_descriptor(), free_descriptor) << "the file is left open";
    EXPECT_EQ(result.error_number, c.error_number);
    EXPECT_EQ(result.bytes_placed, c.placed);
    EXPECT_EQ(difference_from_loaded(memory, c.destination, c.placed), "");
  }
}

// Every spelling of "plax.bin" in other letter cases, "PLAX.BIN" (the first in byte order) in the
// middle, so that neither a directory listing oldest first nor one newest first starts with it.
std::vector<std::string> other_case_spellings() {
  std::vector<std::string> spellings;
  for (unsigned upper = 1; upper < 128; ++upper) {
    std::string name = "plax.bin";
    int letter = 0;
    for (char& c : name) {
      if (c != '.' && ((upper >> letter++) & 1) != 0) c = static_cast<char>(c - 'a' + 'A');
    }
    spellings.push_back(name);
  }
  std::rotate(spellings.begin(), spellings.begin() + 64, spellings.end());
  return spellings;
}

struct LookupCase {
  const char* what;
  std::vector<std::string> names;  // created in this order, each a one-cell image of its own
  std::string winner;              // the one expected to load; empty: none is found
};

TEST_F(ScreenImage, FindsTheNameWithoutRegardToCaseTheSameWayWhateverTheDirectoryOrder) {
  const LookupCase cases[] = {
      {"only another case", {"PLAX.BIN"}, "PLAX.BIN"},
      {"the exact name wins over another case", {"PLAX.BIN", "plax.bin"}, "plax.bin"},
      {"the exact name wins, made first", {"plax.bin", "PLAX.BIN"}, "plax.bin"},
      {"the first of several other cases in byte order", other_case_spellings(), "PLAX.BIN"},
      {"names that only look alike do not match", {"plax.bin~", "plax.bi", "xplax.bin"}, ""},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    bbs::testing::TempDir case_dir;
    bbs::testing::ScopedWorkingDirectory in_case_dir{case_dir.path()};
    // Each file's one cell holds its position in `names`, counted from 1.
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      case_dir.write(c.names[i], header(2) + static_cast<char>(i + 1) + '\x1E');
    }
    memory = DisplayMemory{};

    const ImageRead result = read_memory_image(memory, "plax.bin", 0);

    if (c.winner.empty()) {
      EXPECT_EQ(result.error_number, 53);
      continue;
    }
    EXPECT_EQ(result.error_number, 0);
    const auto winner = std::find(c.names.begin(), c.names.end(), c.winner) - c.names.begin();
    EXPECT_EQ(memory.page.at(1, 1).character, winner + 1)
        << "loaded " << c.names.at(memory.page.at(1, 1).character - 1u);
  }
}

TEST_F(ScreenImage, OpeningFailuresGiveTheirErrorNumbers) {
  EXPECT_EQ(read_memory_image(memory, "plax.bin", 0).error_number, 53) << "missing";

  std::filesystem::create_directory(dir.path() / "plax.bin");
  EXPECT_EQ(read_memory_image(memory, "plax.bin", 0).error_number, 75) << "a directory";

  // Only a name the system itself refuses as too long is a bad file name.
  EXPECT_EQ(read_memory_image(memory, std::string(300, 'p'), 0).error_number, 64);

  // A FIFO with no one writing to it must not hang the show: it reads as an empty file.
  ASSERT_EQ(mkfifo((dir.path() / "PLAX.BIN").c_str(), 0600), 0);
  std::filesystem::remove(dir.path() / "plax.bin");
  EXPECT_EQ(read_memory_image(memory, "plax.bin", 0).error_number, 54) << "a FIFO";

  EXPECT_EQ(bytes_of(memory), bytes_of(DisplayMemory{})) << "nothing stored on a failure to open";
}

TEST_F(ScreenImage, LoadsFromAWorkingDirectoryMoreThan200CharactersDeep) {
  std::filesystem::path deep = dir.path();
  for (int level = 0; level < 12; ++level) deep /= "a-folder-name-of-twenty";
  std::filesystem::create_directories(deep);
  ASSERT_GT(deep.string().size(), 200u);
  bbs::testing::ScopedWorkingDirectory in_deep{deep};
  std::ofstream(deep / "plax.bin", std::ios::binary) << header(4000) + body(4000);

  const ImageRead result = read_memory_image(memory, "plax.bin", 0);

  EXPECT_EQ(result.error_number, 0);
  EXPECT_EQ(difference_from_loaded(memory, 0, 4000), "");
}

// Runs the read in a child process as the unprivileged user "nobody" when running as root, whom
// mode bits do not stop. Returns the child's error number, or -1 when it could not drop its
// privileges.
int error_number_as_unprivileged_user(std::string_view name) {
  constexpr uid_t kNobody = 65534;
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(255);
    }
    DisplayMemory child_memory;
    _exit(read_memory_image(child_memory, name, 0).error_number);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST_F(ScreenImage, AFileItsPermissionsRefuseIsAnAccessError) {
  const auto file = dir.write("plax.bin", header(4000) + body(4000));
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(file, std::filesystem::perms::none);

  const int error_number = error_number_as_unprivileged_user("plax.bin");

  if (error_number == -1) GTEST_SKIP() << "cannot drop to an unprivileged user";
  EXPECT_EQ(error_number, 75);
}

// A host whose screen is a file in the test's directory and whose keyboard is empty.
struct FileHost {
  HostTerminal host;
  std::filesystem::path screen;

  explicit FileHost(const std::filesystem::path& directory) : screen(directory / "screen.out") {
    const int output = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_TRUE(host_take_over(host, open("/dev/null", O_RDONLY), output));
  }
  ~FileHost() {
    close(host.keyboard.fd);
    close(host.output_fd);
  }
  std::string output() const {
    std::ostringstream s;
    s << std::ifstream(screen, std::ios::binary).rdbuf();
    return s.str();
  }
};

TEST_F(ScreenImage, TheLoadShowsThePictureAndLeavesCursorAndColoursAlone) {
  dir.write("plax.bin", header(4000) + body(4000));
  FileHost file_host(dir.path());
  TextConsole console{file_host.host};
  clear_screen(console);
  set_foreground(console, 12);
  locate(console, 19, 62);

  load_memory_image(console, "plax.bin", 0);

  EXPECT_EQ(difference_from_loaded(console.memory, 0, 4000), "");
  EXPECT_EQ(console.cursor_row, 19);
  EXPECT_EQ(console.cursor_column, 62);
  EXPECT_EQ(console.foreground, 12);
  EXPECT_EQ(console.attribute, 0x0C);
  EXPECT_FALSE(console.cursor_visible);
  bbs::testing::EmulatedTerminal terminal(kRows, kColumns, file_host.host.core.profile);
  terminal.feed(file_host.output());
  EXPECT_EQ(terminal.difference_from(console.page()), "");
}

using ScreenImageDeathTest = ScreenImage;

TEST_F(ScreenImageDeathTest, AMissingFileEndsTheProgramThroughTheReport) {
  HeadlessHost host;
  TextConsole console{host};
  EXPECT_EXIT(load_memory_image(console, "plax.bin", 0), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace bbs
