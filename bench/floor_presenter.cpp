// The floor of the measurement: the show's updates exactly as the program's renderer makes them,
// read ready-made from a file the driver wrote, played with nothing else to do but one write an
// update, one sleep a pause to its absolute deadline, and one read for the Enter at the prompt.
// What it costs is what any program showing these frames on this machine pays at the least.
// With --watch-keys each pause sleeps in the wait the program's show needs, which takes keys as
// they are typed (presenter.h): the floor of a show that watches its keyboard.
//
//   floor-presenter UPDATES [--watch-keys]
//       UPDATES: each update an 8-byte length, its bytes, 8-byte pause steps, and 1 byte: reads
//       a line first
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "presenter.h"

namespace {

struct ReadyUpdate {
  std::string bytes;
  long long pause_steps = 0;
  bool reads_line = false;
};

template <typename T>
bool read_value(std::ifstream& in, T& value) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

std::vector<ReadyUpdate> read_updates(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ReadyUpdate> updates;
  std::uint64_t size = 0;
  while (read_value(in, size)) {
    ReadyUpdate update;
    update.bytes.resize(size);
    std::uint8_t reads_line = 0;
    if (!in.read(update.bytes.data(), static_cast<std::streamsize>(size)) ||
        !read_value(in, update.pause_steps) || !read_value(in, reads_line)) {
      return {};
    }
    update.reads_line = reads_line != 0;
    updates.push_back(std::move(update));
  }
  return updates;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bbs::bench;
  const bool watch_keys = argc == 3 && std::string_view(argv[2]) == "--watch-keys";
  const std::vector<ReadyUpdate> updates =
      argc == 2 || watch_keys ? read_updates(argv[1]) : std::vector<ReadyUpdate>{};
  if (updates.empty()) {
    std::fprintf(stderr,
                 "usage: %s UPDATES [--watch-keys] (UPDATES: the file the benchmark driver "
                 "writes)\n",
                 argv[0]);
    return 1;
  }
  RawKeyboard keyboard;
  SleepingSchedule schedule(watch_keys);
  for (const ReadyUpdate& update : updates) {
    write_all(update.bytes);
    if (update.reads_line && !schedule.take_enter()) keyboard.read_line();
    if (update.pause_steps > 0) schedule.pause(update.pause_steps);
  }
  return 0;
}
