#include "console/screen_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <type_traits>

#include "console/error_locations.h"
#include "console/error_messages.h"
#include "console/file_errors.h"
#include "console/file_lookup.h"
#include "console/image_failure_note.h"
#include "console/program_end.h"

namespace bbs {
namespace {

static_assert(std::is_trivially_copyable_v<Cell>, "the body is stored as the page's raw bytes");

std::uint16_t word_at(const HeaderBytes& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Closes the image file on every way out of the read.
struct OpenFile {
  int fd;
  ~OpenFile() { close(fd); }
};

// Reads into `target` until it is full, the file ends or a read fails. Returns the bytes
// obtained; `failure` is the errno of a failed read, 0 when there was none.
std::size_t read_up_to(int fd, std::span<std::uint8_t> target, int& failure) {
  failure = 0;
  std::size_t got = 0;
  while (got < target.size()) {
    const ssize_t n = read(fd, target.data() + got, target.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failure = errno;
      break;
    }
  }
  return got;
}

// A read cut short after `file_length` bytes of the `length_needed` the header and body take:
// by the end of the file (Bad file mode) or by a failed read (`failure`, its errno).
void end_short(ImageRead& result, int failure, std::size_t file_length, std::size_t length_needed) {
  if (failure == 0) {
    result.error_number = kBadFileMode;
    result.failure = ImageFailure::too_short;
    result.file_length = file_length;
    result.length_needed = length_needed;
    return;
  }
  result.error_number = file_error_number(failure, kBadFileMode);
  result.failure = failure == EISDIR ? ImageFailure::directory : ImageFailure::unreadable;
  result.system_error = failure;
}

// The name could not be opened: `failure` is the errno.
ImageRead open_failed(int failure) {
  ImageRead result;
  result.error_number = file_error_number(failure, kFileNotFound);
  result.failure = failure == ENOENT ? ImageFailure::missing : ImageFailure::unreadable;
  result.system_error = failure;
  return result;
}

// Display memory in the order a body fills it: the page's bytes, then the hidden pages.
std::array<std::span<std::uint8_t>, 2> display_regions(DisplayMemory& memory) {
  return {std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(memory.page.cells.data()),
                                  kPageBytes),
          std::span<std::uint8_t>(memory.hidden_pages)};
}

// Reads `length` body bytes into display memory from `destination_offset` on, then reads and
// drops whatever lies past its end, so that a file too short is still noticed.
ImageRead read_body(int fd, DisplayMemory& memory, std::size_t destination_offset,
                    std::size_t length) {
  ImageRead result;
  const std::size_t length_needed = ScreenImageFile::kBodyAt + length;
  std::size_t skip = destination_offset;
  int failure = 0;
  for (std::span<std::uint8_t> region : display_regions(memory)) {
    if (skip >= region.size()) {
      skip -= region.size();
      continue;
    }
    const std::span<std::uint8_t> target =
        region.subspan(skip, std::min(length, region.size() - skip));
    skip = 0;
    const std::size_t got = read_up_to(fd, target, failure);
    result.bytes_placed += got;
    length -= got;
    if (got < target.size()) {
      end_short(result, failure, length_needed - length, length_needed);
      return result;
    }
  }

  std::array<std::uint8_t, 4096> dropped;
  while (length > 0) {
    const std::span<std::uint8_t> target(dropped.data(), std::min(length, dropped.size()));
    const std::size_t got = read_up_to(fd, target, failure);
    length -= got;
    if (got < target.size()) {
      end_short(result, failure, length_needed - length, length_needed);
      return result;
    }
  }
  return result;
}

}  // namespace

ImageHeader decode_image_header(const HeaderBytes& bytes) {
  return ImageHeader{bytes[ScreenImageFile::kMarkerAt], word_at(bytes, ScreenImageFile::kSegmentAt),
                     word_at(bytes, ScreenImageFile::kOffsetAt),
                     word_at(bytes, ScreenImageFile::kBodyLengthAt)};
}

ImageRead read_memory_image(DisplayMemory& memory, std::string_view name,
                            std::size_t destination_offset) {
  // The name goes to the system relative to the working directory, with no length limit of our
  // own: only a name the system refuses as too long is a Bad file name.
  const int fd = open_ignoring_case(std::string(name));
  if (fd < 0) return open_failed(errno);
  const OpenFile file{fd};

  // A directory opens read-only; reading its header fails with EISDIR, an access error.
  HeaderBytes header_bytes{};
  int failure = 0;
  if (const std::size_t got = read_up_to(file.fd, header_bytes, failure);
      got < header_bytes.size()) {
    ImageRead result;
    end_short(result, failure, got, header_bytes.size());
    return result;
  }
  const ImageHeader header = decode_image_header(header_bytes);
  return read_body(file.fd, memory, destination_offset, header.body_length);
}

void load_memory_image(TextConsole& console, std::string_view name,
                       std::size_t destination_offset) {
  const ImageRead result = read_memory_image(console.memory, name, destination_offset);
  mark_all_changed(console.changes);
  // One update for the whole load; on a failure it shows what was read before the report.
  present(console);
  if (result.error_number != 0) {
    fatal_error_report(console, result.error_number, kLocationImageLoad,
                       image_failure_note(result, name, working_directory_name()));
  }
}

}  // namespace bbs
