// A caller who sends nothing but telnet commands that need no answer (IAC NOP), as fast as the
// connection takes them, and types no key: commands are not keys, so the idle limit of the
// prompt's key wait runs on through them and ends the call, and the call sleeps meanwhile
// rather than spinning on the flood. Over telnet and in a door on the call's inherited socket.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "support/door_launcher.h"
#include "support/process_probe.h"
#include "support/served_show.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"

namespace bbs {
namespace {

using Clock = std::chrono::steady_clock;
using testing::EmulatedTerminal;
using namespace testing::telnet_bytes;

// The prompt's idle limit the call is started with.
constexpr int kIdleSeconds = 2;

// A flooded call, whichever host serves it.
struct FloodedCall {
  pid_t pid = -1;
  std::function<std::size_t(std::string_view)> send_now;  // as much as the connection takes now
  std::function<void(std::chrono::milliseconds)> read_for;
  std::function<const EmulatedTerminal&()> screen;
  std::function<bool()> running;
  std::function<std::optional<int>()> exit_status;  // once it has ended
  std::function<std::string()> log;                 // what to print when it fails
};

// Everything a host needs to serve the call, kept alive for the test.
struct Served {
  testing::ShowDirectory show;
  std::unique_ptr<testing::ServedShow> served;
  std::unique_ptr<testing::TelnetCaller> caller;
  std::unique_ptr<testing::DoorSession> door;
  FloodedCall call;
};

enum class Host { telnet, door_on_inherited_socket };

void PrintTo(Host host, std::ostream* os) {
  *os << (host == Host::telnet ? "telnet" : "door_on_inherited_socket");
}

void start(Served& s, Host host) {
  const std::vector<std::string> idle = {"--idle", std::to_string(kIdleSeconds)};
  if (host == Host::telnet) {
    s.served = std::make_unique<testing::ServedShow>(s.show.path(), idle);
    s.caller = std::make_unique<testing::TelnetCaller>(*s.served, testing::CallerOptions{});
    const std::vector<pid_t> calls = s.served->wait_for_calls(1);
    ASSERT_EQ(calls.size(), 1u);
    testing::TelnetCaller& caller = *s.caller;
    s.call = FloodedCall{
        .pid = calls[0],
        .send_now = [&caller](std::string_view bytes) { return caller.send_now(bytes); },
        .read_for = [&caller](std::chrono::milliseconds timeout) { caller.pump(timeout); },
        .screen = [&caller]() -> const EmulatedTerminal& { return caller.screen(); },
        .running = [pid = calls[0]] { return testing::process_running(pid); },
        .exit_status = [&s, pid = calls[0]] { return s.served->wait_for_call_end(pid); },
        .log = [&s] { return s.served->log(); },
    };
    return;
  }
  testing::DoorOptions options;
  options.launch = testing::DoorLaunch::inherited_socket;
  options.working_directory = s.show.path();
  options.arguments = idle;
  s.door = std::make_unique<testing::DoorSession>(options);
  testing::DoorSession& door = *s.door;
  s.call = FloodedCall{
      .pid = door.pid(),
      .send_now = [&door](std::string_view bytes) { return door.send_now(bytes); },
      .read_for = [&door](std::chrono::milliseconds timeout) { door.read_for(timeout); },
      .screen = [&door]() -> const EmulatedTerminal& { return door.screen(); },
      .running = [&door] { return door.running(); },
      .exit_status = [&door]() -> std::optional<int> {
        const testing::ExitResult result = door.wait_for_exit();
        if (!result.exited) return std::nullopt;
        return result.status;
      },
      .log = [&door] { return door.error_output(); },
  };
}

bool at_prompt(const EmulatedTerminal& screen) {
  return screen.text_at(kPromptRow, kPromptColumn, 13) == "Press [Enter]" &&
         screen.cursor_visible();
}

class CallFloodedWithCommands : public ::testing::TestWithParam<Host> {};

TEST_P(CallFloodedWithCommands, EndsByTheIdleLimitAsleepThroughTheFlood) {
  Served s;
  ASSERT_NO_FATAL_FAILURE(start(s, GetParam()));
  FloodedCall& call = s.call;
  std::string burst;
  while (burst.size() < 16 * 1024) burst += std::string{IAC, NOP};
  // Sent from where the last send stopped, so that no command is ever cut in two (a lone IAC
  // followed by the next IAC would be a 255 typed).
  std::size_t half_sent = 0;
  auto flood = [&] {
    for (int sends = 0; sends < 64; ++sends) {
      const std::size_t sent = call.send_now(std::string_view(burst).substr(half_sent));
      if (sent == 0) break;
      half_sent = (half_sent + sent) % 2;
    }
    call.read_for(std::chrono::milliseconds(5));
  };

  const auto began = Clock::now();
  while (!at_prompt(call.screen()) && call.running() &&
         Clock::now() - began < testing::kGenerousTimeout) {
    flood();
  }
  ASSERT_TRUE(at_prompt(call.screen())) << call.screen().text() << call.log();

  // From the prompt on: the flood goes on until the call ends, or long past its idle limit.
  const auto prompt = Clock::now();
  const std::optional<std::chrono::milliseconds> cpu_at_prompt = testing::cpu_time_of(call.pid);
  ASSERT_TRUE(cpu_at_prompt.has_value());
  std::chrono::milliseconds cpu_used{0};
  Clock::duration measured{0};
  while (call.running() && Clock::now() - prompt < testing::kGenerousTimeout) {
    flood();
    if (const auto cpu = testing::cpu_time_of(call.pid)) {
      cpu_used = *cpu - *cpu_at_prompt;
      measured = Clock::now() - prompt;
    }
  }
  // The loop ended because the call did, not because the time ran out (a process seen ending
  // may still be seen by /proc a moment longer, so its end is not asked again).
  ASSERT_LT(Clock::now() - prompt, testing::kGenerousTimeout)
      << "the flood kept the call alive past its idle limit";
  EXPECT_EQ(call.exit_status(), std::optional<int>(1)) << "ended as idle\n" << call.log();
  std::cout << "after the prompt: " << cpu_used.count() << " ms of CPU in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(measured).count() << " ms\n";
  // Asleep through the flood, the call takes a small share of a processor; spinning on it, the
  // whole of one.
  EXPECT_LT(cpu_used * 4, measured) << call.log();
}

INSTANTIATE_TEST_SUITE_P(Hosts, CallFloodedWithCommands,
                         ::testing::Values(Host::telnet, Host::door_on_inherited_socket),
                         [](const ::testing::TestParamInfo<Host>& info) {
                           return info.param == Host::telnet ? std::string("telnet")
                                                             : std::string("door_on_socket");
                         });

}  // namespace
}  // namespace bbs
