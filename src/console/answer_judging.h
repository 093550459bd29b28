// Judging an entered line as the prompt's one text answer: blanks around an unquoted answer
// dropped, a quoted answer kept exactly, and a line with more after the answer refused.
#pragma once

#include <string>
#include <string_view>

namespace bbs {

struct Judgement {
  bool accepted = false;  // false: the line is asked for again ("Redo from start")
  std::string answer;     // the answer text when accepted
};

Judgement judge_answer(std::string_view line);

}  // namespace bbs
