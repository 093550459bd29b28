/*
 * Plays the calls of kRows at the same time, one thread each, then prints a table of their timings
 * and checks the rows with a --baud rate against targets. The first row, the fast caller, is the
 * yardstick: its bytes give the sizes of the first page and of the credits, its times the earliest
 * end, its screen the expected final picture. Targets met or missed are only printed; the result
 * tells whether the calls played through, and is false as well when the fast call gives no
 * figures.
 */
#include "slow_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "slow_caller.h"

namespace bbs::bench {
namespace {

// The relay's caller: a telnet-to-modem bridge that buffers little.
constexpr int kRelayBitsPerSecond = 2400;
// At 240 bytes a second this many bytes last the relay about 17 s. A larger buffer would let more
// output pile up before TCP holds the show back.
constexpr int kRelayReceiveBuffer = 4096;
constexpr int kRelaySegment = 536;

// Each target leaves this much slack, in seconds.
constexpr double kSlack = 1.0;

// `baud` is passed to the show, which then paces itself; `relay` slows the reading end instead and
// tells the show nothing.
struct Row {
  std::string name;
  int baud = 0;
  bool relay = false;
};

// The fast row must stay first: run_slow_link takes calls.front() as the reference and compares
// the other screens with it.
const std::vector<Row> kRows = {
    {"fast", 0, false},
    {"--baud 33600", 33600, false},
    {"--baud 9600", 9600, false},
    {"--baud 2400", 2400, false},
    {"relay at 2400 bps, 4 KiB buffer, no --baud", 0, true},
};

// The first read at which the caller had taken `bytes`, in seconds.
std::optional<double> reached(const SlowCall& call, long long bytes) {
  // The totals only grow from read to read, so the first match is the earliest. The time is that
  // of the whole read, which may have brought more than `bytes`.
  for (const TimedTotal& read : call.reads) {
    if (read.bytes >= bytes) return read.at_s;
  }
  return std::nullopt;
}

// Replays the prefix from the start of the stream on a new terminal, so each probe is independent
// of the ones before.
bool shows_page(const std::string& received, long long bytes, const VideoBuffer& page) {
  const auto screen = caller_terminal();
  screen->feed(telnet_data(std::string_view(received).substr(0, static_cast<std::size_t>(bytes))));
  return screen->difference_from(page).empty();
}

// The first page's size: the fewest of the fast caller's bytes (telnet commands included) after
// which its terminal shows the first page whole. The take-over and the first update are written
// at once and the first frame follows later, so within the read that completes the page
// more bytes never undo it, and the prefix is found by halving. 0 if the page never showed.
long long first_page_bytes(const SlowCall& fast, const VideoBuffer& page) {
  // `before` is the last total that did not show the page, or 0 for a blank screen. If 1000 bytes
  // do not show it and the next read's 5000 do, the halving tries 3000 first and needs about 12
  // replays to find the exact count.
  long long before = 0;
  for (const TimedTotal& read : fast.reads) {
    if (!shows_page(fast.received, read.bytes, page)) {
      before = read.bytes;
      continue;
    }
    long long low = before;       // does not show it
    long long high = read.bytes;  // shows it
    while (high - low > 1) {
      const long long middle = low + (high - low) / 2;
      (shows_page(fast.received, middle, page) ? high : low) = middle;
    }
    return high;
  }
  return 0;
}

// The first cell in which two screens differ, or "".
std::string screen_difference(const testing::EmulatedTerminal& a,
                              const testing::EmulatedTerminal& b) {
  // Both screens must have the same size, as those from caller_terminal do; the loops follow the
  // first one's.
  for (int row = 1; row <= a.rows(); ++row) {
    for (int column = 1; column <= a.columns(); ++column) {
      if (!(a.cell(row, column) == b.cell(row, column))) {
        return "row " + std::to_string(row) + " column " + std::to_string(column);
      }
    }
  }
  return "";
}

// The most bytes that ever arrived ahead of `baud` (10 bits a byte) since the call began.
double most_ahead(const SlowCall& call, int baud) {
  // At 2400 baud 240 bytes are due each second, so a total of 1300 at 5 s is 100 ahead. Starting
  // from 0 means a call that stays behind its rate gives 0.
  double most = 0;
  for (const TimedTotal& read : call.reads) {
    most = std::max(most, static_cast<double>(read.bytes) - baud / 10.0 * read.at_s);
  }
  return most;
}

std::string seconds(const std::optional<double>& s) {
  if (!s) return "—";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *s);
  return text;
}

const char* verdict(bool met) {
  return met ? "met" : "MISSED";
}

}  // namespace

bool run_slow_link(const std::filesystem::path& program, const std::filesystem::path& art,
                   const ShowScript& script) {
  std::fprintf(stderr, "slow link: %zu calls side by side, about a minute\n", kRows.size());
  // Sized before the threads start, so no element moves while they run. Each thread writes only
  // its own element, and nothing here reads them until all have joined.
  std::vector<SlowCall> calls(kRows.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // The child changes to the art folder before it starts the program, so a relative path would
    // be looked up from there.
    SlowCallOptions options{.program = std::filesystem::absolute(program),
                            .art = std::filesystem::absolute(art),
                            .baud = kRows[i].baud};
    if (kRows[i].relay) {
      options.read_bits_per_second = kRelayBitsPerSecond;
      options.receive_buffer = kRelayReceiveBuffer;
      options.segment_size = kRelaySegment;
    }
    threads.emplace_back([&calls, i, options] { calls[i] = play_slow_call(options); });
  }
  for (std::thread& thread : threads) thread.join();

  bool all_played = true;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // A failed call is reported and clears the result, but its row is still printed with the times
    // it reached.
    if (calls[i].failure.empty()) continue;
    std::fprintf(stderr, "slow link, %s: %s\n", kRows[i].name.c_str(), calls[i].failure.c_str());
    all_played = false;
  }
  const SlowCall& fast = calls.front();
  const long long first_page = first_page_bytes(fast, script.updates.front().page);
  // Whatever came after the read that showed the prompt: the credits page and everything the show
  // sent from there to its close.
  const long long credits_bytes =
      static_cast<long long>(fast.received.size()) - fast.bytes_at_enter;

  std::printf(
      "\nA slow link: bbs-ad --telnet on loopback, the caller answering no option (ansi-bbs), "
      "Enter pressed at the prompt and a key at the credits; the first page is the fast "
      "caller's first %lld bytes\n\n",
      first_page);
  std::printf(
      "| link | first page reached | prompt appears | credits appear | call closed | bytes | "
      "most bytes ahead of the rate | final screen |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---|\n");
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const SlowCall& call = calls[i];
    std::string ahead = "—";
    // Only rows with --baud have a rate the show was asked to keep; the others show a dash.
    if (kRows[i].baud > 0) ahead = std::to_string(std::lround(most_ahead(call, kRows[i].baud)));
    std::string screen = "—";
    if (i > 0) {
      const std::string difference = screen_difference(*call.screen, *fast.screen);
      screen = difference.empty() ? "the fast caller's" : "differs at " + difference;
    }
    std::printf("| %s | %s | %s | %s | %s | %zu | %s | %s |\n", kRows[i].name.c_str(),
                seconds(first_page > 0 ? reached(call, first_page) : std::nullopt).c_str(),
                seconds(call.prompt_s).c_str(), seconds(call.credits_s).c_str(),
                seconds(call.closed_s).c_str(), call.received.size(), ahead.c_str(),
                screen.c_str());
  }

  std::printf(
      "\nslow-link targets (the credits' transfer: the %lld bytes the fast caller took "
      "after its Enter, at the row's rate):\n",
      credits_bytes);
  // The targets below need the fast call's prompt, its end and the first page's size, so without
  // them none is computed.
  if (!fast.prompt_s || !fast.closed_s || first_page == 0) {
    std::printf("  [MISSED] the fast caller's show gives no figures to measure against\n");
    return false;
  }
  const double fast_prompt = *fast.prompt_s;
  const double fast_end = *fast.closed_s;
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    const Row& row = kRows[i];
    const SlowCall& call = calls[i];
    if (row.relay) {
      // The relay has no pass or fail: the show was given no rate, and the line only tells whether
      // it sent fewer bytes than to the fast caller.
      const bool fewer = call.received.size() < fast.received.size();
      std::printf("  %s: the prompt at %s, %zu bytes taken against the fast caller's %zu (%s)\n",
                  row.name.c_str(), seconds(call.prompt_s).c_str(), call.received.size(),
                  fast.received.size(), fewer ? "fewer: updates merged" : "not fewer");
      continue;
    }
    if (row.baud == 0) continue;
    const char* name = row.name.c_str();
    // Ten bits a byte: 9600 baud carries 960 bytes a second, so 4800 bytes of credits would take 5
    // s.
    const double rate = row.baud / 10.0;
    const double transfer = static_cast<double>(credits_bytes) / rate;
    const std::optional<double> arrived = reached(call, first_page);
    if (!call.prompt_s || !call.closed_s || !arrived) {
      std::printf("  [MISSED] %s: the call did not play to its end (%s)\n", name,
                  call.failure.c_str());
      continue;
    }
    // The prompt cannot be expected before the first page has got through. With the fast prompt at
    // 60 s and the page here at 62.5 s it is due at 62.5 s, and met up to 63.5 s.
    const double prompt_due = std::max(fast_prompt, *arrived);
    std::printf(
        "  [%s] %s: the prompt at %.2f s, due within %.0f s of %.2f s (the later of the fast "
        "link's %.2f s and the first page's arrival at %.2f s)\n",
        verdict(*call.prompt_s <= prompt_due + kSlack), name, *call.prompt_s, kSlack, prompt_due,
        fast_prompt, *arrived);
    const double ahead = most_ahead(call, row.baud);
    // What the rate carries in 20 ms, rounded down, plus one byte: 240 / 50 = 4.8 gives 5 bytes at
    // 2400 baud, and 3360 / 50 = 67.2 gives 68 at 33600.
    const double slice = std::floor(rate / 50) + 1;
    std::printf(
        "  [%s] %s: at most %.0f bytes ahead of the rate, one write's slice of 20 ms (%.0f "
        "bytes with the rounding) allowed\n",
        verdict(ahead <= slice), name, ahead, slice);
    const double end_due = fast_end + transfer;
    std::printf(
        "  [%s] %s: the call closed at %.2f s, due within %.0f s of %.2f s (the fast link's end "
        "%.2f s and the credits' transfer %.2f s)\n",
        verdict(*call.closed_s <= end_due + kSlack), name, *call.closed_s, kSlack, end_due,
        fast_end, transfer);
    // Counts from this call's own prompt, so a late prompt is not charged again to the credits.
    // With prompts at 60 s (fast) and 62 s (here), a fast end at 65 s and a 5 s transfer, the end
    // is due at 72 s, where the target above says 70 s.
    const double end_after_prompt = *call.prompt_s + (fast_end - fast_prompt) + transfer;
    std::printf(
        "  [%s] %s: the call closed at %.2f s, due within %.0f s of %.2f s after its own prompt "
        "(%.2f "
        "s, the fast link's prompt to end %.2f s and the credits' transfer %.2f s)\n",
        verdict(*call.closed_s <= end_after_prompt + kSlack), name, *call.closed_s, kSlack,
        end_after_prompt, *call.prompt_s, fast_end - fast_prompt, transfer);
    const std::string difference = screen_difference(*call.screen, *fast.screen);
    const std::string where = difference.empty() ? "" : ", but differs at " + difference;
    std::printf("  [%s] %s: the final screen is the fast caller's cell for cell%s\n",
                verdict(difference.empty()), name, where.c_str());
  }
  return all_played;
}

}  // namespace bbs::bench
