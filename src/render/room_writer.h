// Writing into room made ahead for an update's bytes: a position and, in the checked builds (debug,
// and the sanitizer and fuzz builds, which define BBS_AD_CHECKED_ROOM), the end of the room, so
// that a write past it stops the program at once. In release the position is all there is, and a
// write costs what a store through a pointer does.
#pragma once

#include <cstddef>
#include <cstring>

#include "render/decimal.h"

#if !defined(NDEBUG) || defined(BBS_AD_CHECKED_ROOM)
#define BBS_AD_ROOM_CHECKS 1
#else
#define BBS_AD_ROOM_CHECKS 0
#endif

namespace bbs {

// Reports a write past the room and aborts: a fault of the renderer, never of its input.
[[noreturn]] void room_overrun(std::size_t wanted, std::ptrdiff_t left);

class RoomWriter {
 public:
  RoomWriter(char* to, [[maybe_unused]] std::size_t room)
      : to_(to)
#if BBS_AD_ROOM_CHECKS
        ,
        limit_(to + room)
#endif
  {
  }

  // Where the bytes written so far end.
  char* position() const {
    return to_;
  }

  void byte(char c) {
    check(1);
    *to_++ = c;
  }
  void bytes(const char* from, std::size_t size) {
    check(size);
    std::memcpy(to_, from, size);
    to_ += size;
  }
  // Copies `copied` bytes (a size known when compiled, so one move) and keeps the first `kept`;
  // the bytes after them are room again.
  void bytes_over(const char* from, std::size_t copied, std::size_t kept) {
    check(copied);
    std::memcpy(to_, from, copied);
    to_ += kept;
  }
  // The digits of `n` (0 or more).
  void decimal(int n) {
    check(n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : kDecimalRoom);
    to_ = write_decimal(to_, n);
  }
  // Replaces the last byte written.
  void replace_last(char c) {
    to_[-1] = c;
  }

 private:
  static constexpr std::size_t kDecimalRoom = 10;
  void check([[maybe_unused]] std::size_t size) const {
#if BBS_AD_ROOM_CHECKS
    if (size > static_cast<std::size_t>(limit_ - to_)) room_overrun(size, limit_ - to_);
#endif
  }

  char* to_;
#if BBS_AD_ROOM_CHECKS
  char* limit_;
#endif
};

}  // namespace bbs
