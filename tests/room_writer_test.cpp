// The renderer's writer into room made ahead: in the checked builds (debug, sanitizers, fuzzing)
// a write past the room asked for stops the program at once instead of running over the buffer.
#include "render/room_writer.h"

#include <gtest/gtest.h>

#include <string_view>

namespace bbs {
namespace {

TEST(RoomWriterDeathTest, AWritePastTheRoomAbortsInTheCheckedBuilds) {
  if (!BBS_AD_ROOM_CHECKS) GTEST_SKIP() << "a release build: the writes are not checked";
  char room[16];
  const struct {
    const char* what;
    void (*write)(RoomWriter&);
  } cases[] = {
      {"bytes", [](RoomWriter& to) { to.bytes("abcde", 5); }},
      {"a byte after the room is full",
       [](RoomWriter& to) {
         to.bytes("abcd", 4);
         to.byte('e');
       }},
      {"a fixed copy wider than the room", [](RoomWriter& to) { to.bytes_over("abcdefgh", 8, 2); }},
      {"digits", [](RoomWriter& to) { to.decimal(12345); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(
        {
          RoomWriter to(room, 4);
          c.write(to);
        },
        "into room for");
  }
  // Within the room every write lands where the last ended.
  RoomWriter to(room, sizeof room);
  to.bytes_over("ab--", 4, 2);
  to.byte('c');
  to.decimal(409);
  EXPECT_EQ(std::string_view(room, static_cast<std::size_t>(to.position() - room)), "abc409");
}

}  // namespace
}  // namespace bbs
