/*
 * Runs a table of typed lines through judge_answer and checks which count as a single text answer.
 */
#include "console/answer_judging.h"

#include <gtest/gtest.h>

namespace bbs {
namespace {

struct JudgingCase {
  std::string_view line;
  bool accepted;
  std::string_view answer;  // when accepted
};

TEST(AnswerJudging, TakesOneTextAnswerAndRefusesMoreAfterIt) {
  // Unquoted answers lose their outer blanks; quoted ones keep blanks and commas. An unclosed
  // quote runs to the end of the line, and a quote after other text is an ordinary character, so
  // the comma in the last case still splits.
  const JudgingCase cases[] = {
      {"", true, ""},
      {"     ", true, ""},
      {"abc", true, "abc"},
      {"   a b  ", true, "a b"},
      {"a,b", false, ""},
      {"a,", false, ""},
      {",", false, ""},
      {"  ,  ", false, ""},
      {"\"a,b\"", true, "a,b"},
      {"  \" a, b \"   ", true, " a, b "},
      {"\"a,b\" x", false, ""},
      {"\"a,b\",", false, ""},
      {"\"ab", true, "ab"},
      {"\"ab  ", true, "ab  "},
      {"\"\"", true, ""},
      {"ab\"c", true, "ab\"c"},
      {"ab\"c, d\"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    const Judgement judgement = judge_answer(c.line);
    EXPECT_EQ(judgement.accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(judgement.answer, c.answer);
    }
  }
}

}  // namespace
}  // namespace bbs
