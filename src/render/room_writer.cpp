/*
 * Stops the program from RoomWriter's check, before the bytes that do not fit are stored.
 */
#include "render/room_writer.h"

#include <cstdio>
#include <cstdlib>

namespace bbs {

void room_overrun(std::size_t wanted, std::ptrdiff_t left) {
  std::fprintf(stderr, "bbs-ad: a write of %zu bytes into room for %td\n", wanted, left);
  std::abort();
}

}  // namespace bbs
