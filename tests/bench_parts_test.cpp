// The benchmark's measuring parts on small known cases: the arrival detector on a recorded
// stream of output, the lower bound against the program's own renderer, the load table's
// figures on made-up callers, and the measuring wrapper on real processes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "arrival.h"
#include "call_report.h"
#include "load_figures.h"
#include "lower_bound.h"
#include "render/screen_output.h"
#include "show/marquee.h"
#include "support/loopback.h"
#include "telnet_stream.h"

namespace bbs {
namespace {

using bench::ArrivalDetector;
using bench::Clock;
using std::chrono::milliseconds;

// A picture with every kind of cell the show's has: shades and box drawing in several colours,
// a blinking cell, blanks on a coloured background.
VideoBuffer test_picture() {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const auto character =
          static_cast<std::uint8_t>((row + column) % 3 == 0 ? ' ' : 0xB0 + row % 4);
      const auto attribute = static_cast<std::uint8_t>((row * 7 + column) % 0x80);
      page.at(row, column) = Cell{character, attribute};
    }
  }
  page.at(3, 3).attribute |= 0x80;
  return page;
}

// The bytes the program's renderer sends for each update of the script, in order.
std::vector<std::string> rendered_updates(const bench::ShowScript& script, ColourMode mode) {
  TerminalShown shown;
  std::vector<std::string> updates;
  for (const bench::ShowUpdate& update : script.updates) {
    std::string out;
    render_update(shown, bench::screen_request(update), TerminalProfile{.colours = mode}, out);
    updates.push_back(out);
  }
  return updates;
}

Clock at_ms(int ms) {
  return Clock(milliseconds(ms));
}

TEST(BenchArrival, TimesThePictureAndEachFrameByTheReadThatShowsIt) {
  const bench::ShowScript script = bench::build_show_script(test_picture());
  const std::vector<std::string> updates = rendered_updates(script, ColourMode::truecolor);
  ArrivalDetector detector(script);

  // The picture in two reads: only the second leaves it complete.
  const std::string& picture = updates[0];
  detector.feed(at_ms(0), std::string_view(picture).substr(0, picture.size() / 2));
  EXPECT_FALSE(detector.picture_arrived());
  detector.feed(at_ms(1), std::string_view(picture).substr(picture.size() / 2));
  ASSERT_TRUE(detector.picture_arrived());
  EXPECT_EQ(*detector.log().picture, at_ms(1));

  // Frame 1 alone; frame 2 split over two reads of one burst; frames 3 and 4 in one read.
  const std::string& frame1 = updates[script.frame_index[0]];
  const std::string& frame2 = updates[script.frame_index[1]];
  const std::string both = updates[script.frame_index[2]] + updates[script.frame_index[3]];
  detector.feed(at_ms(800), frame1);
  detector.feed(at_ms(880), frame2.substr(0, frame2.size() - 1));
  EXPECT_FALSE(detector.log().frames[1].has_value()) << "frame 2 is not whole yet";
  detector.feed(at_ms(882), frame2.substr(frame2.size() - 1));
  detector.feed(at_ms(960), both);
  // Output that is not a frame, in a burst of its own.
  const std::string& blanking = updates[script.frame_index.back() + 1];
  detector.feed(at_ms(2000), blanking);
  detector.finish();

  const bench::ArrivalLog& log = detector.log();
  EXPECT_EQ(log.frames[0], at_ms(800));
  EXPECT_EQ(log.frames[1], at_ms(882));
  EXPECT_EQ(log.frames[2], at_ms(960));
  EXPECT_EQ(log.frames[3], at_ms(960));
  EXPECT_FALSE(log.frames[4].has_value());
  EXPECT_EQ(log.frame_bytes[0], static_cast<long long>(frame1.size()));
  EXPECT_EQ(log.frame_bytes[1], static_cast<long long>(frame2.size()));
  EXPECT_EQ(log.frame_bytes[2] + log.frame_bytes[3], static_cast<long long>(both.size()));
  EXPECT_EQ(log.other_bytes, static_cast<long long>(picture.size() + blanking.size()));
}

TEST(BenchArrival, AFrameShowsOnlyInItsOwnColours) {
  // The blanking pass writes the first full window's text in black: it must not pass for the
  // frame that shows the same text in grey.
  const bench::ShowScript script = bench::build_show_script(test_picture());
  const std::vector<std::string> updates = rendered_updates(script, ColourMode::palette256);
  ArrivalDetector detector(script);
  detector.feed(at_ms(0), updates[0]);
  detector.feed(at_ms(10), updates[script.frame_index.back() + 1]);
  detector.finish();
  for (const auto& frame : detector.log().frames) EXPECT_FALSE(frame.has_value());
}

// In every family, as the profile of a terminal type.
TEST(BenchLowerBound, NeverAboveWhatTheProgramsRendererSends) {
  const bench::ShowScript script = bench::build_show_script(test_picture());
  const std::pair<const char*, ColourMode> kinds[] = {
      {"xterm", ColourMode::ansi16},    {"xterm", ColourMode::palette256},
      {"xterm", ColourMode::truecolor}, {"linux", ColourMode::ansi16},
      {"ansi-bbs", ColourMode::ansi16}, {"syncterm", ColourMode::ansi16},
      {"avatar", ColourMode::ansi16},   {"vt100", ColourMode::ansi16},
  };
  for (const auto& [type, mode] : kinds) {
    SCOPED_TRACE(std::string(type) + " " + std::to_string(static_cast<int>(mode)));
    TerminalProfile profile = profile_for_terminal_type(type);
    profile.colours = mode;
    std::vector<std::string> updates;
    TerminalShown terminal;
    for (const bench::ShowUpdate& update : script.updates) {
      updates.emplace_back();
      render_update(terminal, bench::screen_request(update), profile, updates.back());
    }
    bench::BoundState state;
    std::optional<VideoBuffer> shown;
    for (std::size_t i = 0; i < script.updates.size(); ++i) {
      const long long bound =
          bench::strict_lower_bound(shown, script.updates[i].page, profile, state);
      EXPECT_LE(bound, static_cast<long long>(updates[i].size())) << "update " << i;
      EXPECT_GT(bound, 0) << "update " << i;
      shown = script.updates[i].page;
    }
  }
}

TEST(BenchLowerBound, CountsTheCheapestMoveAndPenChange) {
  VideoBuffer before;
  for (Cell& cell : before.cells) cell = Cell{'.', 0x07};
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> changes;  // columns of row 19
    long long bytes;
  };
  const Case cases[] = {
      // From column 64 back to 17: CSI 17 G or CSI 47 D, then three characters.
      {"one run", {{17, {'a', 0x07}}, {18, {'b', 0x07}}, {19, {'c', 0x07}}}, 5 + 3},
      // Two cells left: two backspaces beat CSI 2 D.
      {"backspaces", {{62, {'a', 0x07}}}, 2 + 1},
      // One unchanged cell between two runs is cheaper to rewrite than to step over.
      {"gap rewritten", {{10, {'a', 0x07}}, {12, {'b', 0x07}}}, 5 + 1 + 1 + 1},
      // Bright white in truecolor: CSI 38;2;255;255;255 m, the background kept.
      {"pen change", {{64, {'a', 0x0F}}}, 19 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VideoBuffer after = before;
    for (const auto& [column, cell] : c.changes) after.at(19, column) = cell;
    bench::BoundState state{.cursor_known = true,
                            .cursor_row = 19,
                            .cursor_column = 64,
                            .pending_wrap = false,
                            .pen_known = true,
                            .pen = 0x07};
    EXPECT_EQ(bench::strict_lower_bound(before, after, ColourMode::truecolor, state), c.bytes);
  }
}

// A caller's log whose frames arrive `late_ms` after their due time, frame `spike` (if any)
// `spike_ms` more, and frame `missing` (if any) never.
bench::ArrivalLog caller_log(double late_ms, int spike = 0, double spike_ms = 0, int missing = 0) {
  bench::ArrivalLog log;
  log.picture = Clock(std::chrono::seconds(100));
  log.frames.resize(kMarqueeFrameCount);
  for (int k = 1; k <= kMarqueeFrameCount; ++k) {
    if (k == missing) continue;
    const double ms = late_ms + (k == spike ? spike_ms : 0);
    log.frames[static_cast<std::size_t>(k - 1)] = *log.picture +
                                                  bench::frame_due_step(k) * kStepDuration +
                                                  Clock(static_cast<long long>(ms * 1e6));
  }
  log.credits = *log.picture + bench::kShowSteps * kStepDuration;
  return log;
}

TEST(BenchLoadFigures, TellsTheDeviationFromACallersOwnOffsetApart) {
  const bench::ArrivalLog offset = caller_log(-5.0);            // every frame 5 ms early
  const bench::ArrivalLog spike = caller_log(0.0, 100, -12.0);  // one frame 12 ms early
  const bench::ArrivalLog gap = caller_log(0.0, 0, 0, 207);     // the last frame never shown
  const Clock connect = *offset.picture - Clock(milliseconds(30));
  const std::vector<bench::CallerSeen> callers = {
      {&offset, connect, *offset.picture - Clock(milliseconds(2))},
      {&spike, connect, *spike.picture - Clock(milliseconds(4))},
      {&gap, *gap.picture - Clock(milliseconds(40)), std::nullopt},
  };
  const bench::LoadFigures f = bench::load_figures(callers);
  EXPECT_EQ(f.callers, 3);
  EXPECT_EQ(f.complete, 2);
  EXPECT_NEAR(f.largest_deviation_ms, 12.0, 1e-6);
  EXPECT_NEAR(f.p99_deviation_ms, 5.0, 1e-6);  // 207 frames at 5 ms outnumber the one spike
  EXPECT_EQ(f.callers_late, 1);
  EXPECT_NEAR(f.largest_offset_ms, -5.0, 1e-6) << "with its sign";
  EXPECT_NEAR(f.largest_jitter_ms, 12.0, 1e-6);  // the spike, around an offset of 0
  EXPECT_NEAR(f.p99_jitter_ms, 0.0, 1e-6);
  EXPECT_NEAR(f.largest_length_error_pct, 0.0, 1e-9);
  EXPECT_NEAR(f.slowest_first_page_ms, 40.0, 1e-6);
  EXPECT_NEAR(f.median_exec_to_first_page_ms, 3.0, 1e-6);  // of the two callers matched
  EXPECT_NEAR(f.largest_exec_to_first_page_ms, 4.0, 1e-6);
}

TEST(BenchLoadFigures, KeepsTheHarnessOffTheCallsProcessorsWhereThereAreEnough) {
  const auto first = [](int n) {
    std::vector<int> cpus;
    for (int i = 0; i < n; ++i) cpus.push_back(i);
    return cpus;
  };
  struct Case {
    int processors;
    int calls_wanted;
    int harness_wanted;
    int calls;
    int harness;
    bool apart;
  };
  const Case cases[] = {
      {15, 0, 0, 10, 5, true}, {6, 0, 0, 4, 2, true},    {5, 0, 0, 5, 5, false},
      {15, 2, 0, 2, 13, true}, {2, 2, 0, 2, 2, false},   {1, 0, 0, 1, 1, false},
      {15, 0, 4, 11, 4, true}, {15, 0, 14, 2, 13, true}, {15, 0, 1, 13, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.processors) + " processors, " + std::to_string(c.calls_wanted) +
                 ", " + std::to_string(c.harness_wanted));
    const bench::CoreSplit split =
        bench::split_cores(first(c.processors), c.calls_wanted, c.harness_wanted);
    EXPECT_EQ(static_cast<int>(split.calls.size()), c.calls);
    EXPECT_EQ(static_cast<int>(split.harness.size()), c.harness);
    EXPECT_EQ(split.apart, c.apart);
    if (split.apart) {
      EXPECT_EQ(split.calls.back() + 1, split.harness.front());
    }
  }
}

// A caller's stream cut anywhere, even inside a command, gives the same show's bytes and the
// same whole commands: IAC IAC is a 255 of the show's, a two-byte command, a verb and its option,
// a subnegotiation to its IAC SE (an IAC IAC SE within it being a 255 and an SE of its own).
TEST(BenchTelnetStream, TakesTheShowsBytesAndEachCommandWholeHoweverTheStreamIsCut) {
  const std::string stream = std::string("\xff\xfd\x18", 3) + "ab" + std::string("\xff\xff", 2) +
                             "c" + std::string("\xff\xfa\x18\x01\xff\xf0", 6) +
                             std::string("\xff\xf1", 2) + "d" + std::string("\xff\xfb\x01", 3) +
                             std::string("\xff\xfa\x18\xff\xff\xf0\xff\xf0", 8);
  const std::string data =
      "ab\xff"
      "cd";
  const std::vector<std::string> commands = {
      std::string("\xff\xfd\x18", 3), std::string("\xff\xfa\x18\x01\xff\xf0", 6),
      std::string("\xff\xf1", 2), std::string("\xff\xfb\x01", 3),
      std::string("\xff\xfa\x18\xff\xff\xf0\xff\xf0", 8)};
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    bench::TelnetStream telnet;
    std::vector<std::string> taken;
    std::string shown;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      shown += telnet.take(std::string_view(stream).substr(at, piece), &taken);
    }
    EXPECT_EQ(shown, data) << "pieces of " << piece;
    EXPECT_EQ(taken, commands) << "pieces of " << piece;
    EXPECT_TRUE(telnet.command.empty());
    EXPECT_FALSE(telnet.escape);
  }
  EXPECT_EQ(bench::TelnetStream{}.take(std::string("x\xff\xfd", 3)), "x") << "a cut-off command";
}

TEST(BenchCallReport, ReadsThePeakFromAProcessStatusAndRoundTripsAReport) {
  const std::string status =
      "Name:\tbbs-ad\nVmPeak:\t    9000 kB\nVmHWM:\t    1844 kB\nVmRSS:\t    1800 kB\n";
  EXPECT_EQ(bench::vm_hwm_kib(status), 1844);
  EXPECT_EQ(bench::vm_hwm_kib("Name:\tzombie\nState:\tZ (zombie)\n"), std::nullopt);
  EXPECT_EQ(bench::vm_hwm_kib("XVmHWM:\t5 kB\n"), std::nullopt);

  const bench::CallReport report{1844, 0.012, 0.034, 213, 1, 123456789012345LL, 40001};
  const auto back = bench::parse_report(bench::format_report(report));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->peak_rss_kib, 1844);
  EXPECT_DOUBLE_EQ(back->user_s, 0.012);
  EXPECT_DOUBLE_EQ(back->system_s, 0.034);
  EXPECT_EQ(back->voluntary_switches, 213);
  EXPECT_EQ(back->status, 1);
  EXPECT_EQ(back->exec_ns, 123456789012345LL);
  EXPECT_EQ(back->peer_port, 40001);
  EXPECT_FALSE(bench::parse_report("1844 0.012").has_value());
}

// Runs the measuring wrapper on `program` with `input` as its standard input; its one report.
std::optional<bench::CallReport> measured(const std::vector<std::string>& program, int input = -1) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-measured-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input >= 0 ? input : open("/dev/null", O_RDONLY), STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv = {const_cast<char*>(MEASURED_RUN), const_cast<char*>(dir.c_str())};
    for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const std::vector<bench::CallReport> reports = bench::read_reports(dir);
  std::filesystem::remove_all(dir);
  if (reports.size() != 1) return std::nullopt;
  EXPECT_EQ(WEXITSTATUS(status), reports.front().status) << "the wrapper ends as its program";
  return reports.front();
}

// Whether this machine lets a process trace its own child (a container may forbid it).
bool can_trace_a_child() {
  const pid_t child = fork();
  if (child == 0) {
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  const bool traced = ptrace(PTRACE_SEIZE, child, nullptr, 0) == 0;
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return traced;
}

TEST(BenchMeasuredRun, ReportsTheProgramsOwnPeakMemoryStatusAndStart) {
  if (!can_trace_a_child()) GTEST_SKIP() << "ptrace is not allowed here: no peak to read";
  // dd reads into one buffer of the block size: 48 MiB resident at its peak, or 64 KiB.
  const auto big = measured({"/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=48M", "count=1"});
  const auto small = measured({"/bin/dd", "if=/dev/zero", "of=/dev/null", "bs=64K", "count=1"});
  ASSERT_TRUE(big && small);
  EXPECT_GE(big->peak_rss_kib, 48 * 1024);
  EXPECT_LT(big->peak_rss_kib, 64 * 1024);
  EXPECT_GT(small->peak_rss_kib, 0) << "the program could not be watched";
  EXPECT_LT(small->peak_rss_kib, 16 * 1024);
  EXPECT_EQ(big->status, 0);
  EXPECT_GT(big->exec_ns, 0);
  EXPECT_EQ(big->peer_port, 0) << "standard input is no socket";

  const auto failed = measured({"/bin/sh", "-c", "exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 3);
  const auto killed = measured({"/bin/sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status, 128 + SIGTERM);
}

TEST(BenchMeasuredRun, NamesTheCallersPortOfAConnection) {
  const auto [call, caller] = testing::loopback_connection();
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(caller, reinterpret_cast<sockaddr*>(&local), &size);

  const auto report = measured({"/bin/true"}, call);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->peer_port, ntohs(local.sin_port));
  close(call);
  close(caller);
}

}  // namespace
}  // namespace bbs
