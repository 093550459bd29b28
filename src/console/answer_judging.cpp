#include "console/answer_judging.h"

namespace bbs {
namespace {

constexpr char kBlank = ' ';
constexpr char kQuote = '"';
constexpr char kComma = ',';

}  // namespace

Judgement judge_answer(std::string_view line) {
  const std::size_t first = line.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {true, ""};

  if (line[first] == kQuote) {
    const std::size_t close = line.find(kQuote, first + 1);
    // Without a closing quote the answer is the rest of the line, trailing blanks and all.
    if (close == std::string_view::npos) return {true, std::string(line.substr(first + 1))};
    const std::string_view after = line.substr(close + 1);
    const bool only_blanks_follow = after.find_first_not_of(kBlank) == std::string_view::npos;
    return {only_blanks_follow, std::string(line.substr(first + 1, close - first - 1))};
  }

  // Unquoted: up to the first comma, blanks at its end removed; a comma means a second answer.
  const std::size_t comma = line.find(kComma, first);
  std::string_view answer =
      line.substr(first, comma == std::string_view::npos ? line.npos : comma - first);
  const std::size_t last = answer.find_last_not_of(kBlank);
  answer = answer.substr(0, last == std::string_view::npos ? 0 : last + 1);
  return {comma == std::string_view::npos, std::string(answer)};
}

}  // namespace bbs
