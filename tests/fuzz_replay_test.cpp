// Every input kept for the fuzz targets, the seed corpus and the regressions they found, played
// through the same checks the targets run, so the ordinary test build guards what fuzzing found.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ad_file_check.h"
#include "ans_art_check.h"
#include "drop_file_check.h"
#include "keyboard_check.h"
#include "sauce_check.h"
#include "screen_image_check.h"
#include "screen_output_check.h"
#include "telnet_input_check.h"
#include "xbin_art_check.h"

namespace bbs {
namespace {

using Check = std::string (*)(std::span<const std::uint8_t>);

struct Target {
  const char* name;  // the folder under fuzz/corpus/ and fuzz/regressions/
  Check check;
};

// A new target needs a row here, and its name must match its folder exactly, because a folder that
// is not found is skipped without a failure. The array lives as long as the program, so inputs can
// point into it.
constexpr Target kTargets[] = {
    {"keyboard", fuzz::keyboard_failure},
    {"screen_image", fuzz::screen_image_failure},
    {"screen_output", fuzz::screen_output_failure},
    {"telnet_input", fuzz::telnet_input_failure},
    {"drop_file", fuzz::drop_file_failure},
    {"ans_art", fuzz::ans_art_failure},
    {"xbin_art", fuzz::xbin_art_failure},
    {"sauce", fuzz::sauce_failure},
    {"ad_file", fuzz::ad_file_failure},
};

struct KeptInput {
  std::string kind;  // "corpus" or "regressions"
  const Target* target;
  std::filesystem::path file;
  // GoogleTest finds this by argument lookup and prints the path for a parameter instead of its
  // raw bytes.
  friend void PrintTo(const KeptInput& input, std::ostream* os) { *os << input.file.string(); }
};

std::vector<KeptInput> kept_inputs() {
  std::vector<KeptInput> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    for (const Target& target : kTargets) {
      const std::filesystem::path folder =
          std::filesystem::path(BBS_AD_SOURCE_DIR) / "fuzz" / kind / target.name;
      // Not having a folder is allowed, for instance when a target has no regressions;
      // directory_iterator would throw on it.
      if (!std::filesystem::is_directory(folder)) continue;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      // Directory order is unspecified, so sorting keeps the order of the tests the same between
      // runs.
      std::sort(files.begin(), files.end());
      // target must stay a reference in the loop above; a copy would leave this pointer dangling.
      for (const auto& file : files) inputs.push_back({kind, &target, file});
    }
  }
  return inputs;
}

// GoogleTest takes only letters, digits and underscores, and wants unique names. A corpus file
// a-b.sys for drop_file becomes corpus_drop_file_a_b_sys, so a.b.sys beside it would clash.
std::string test_name(const KeptInput& input) {
  std::string name = input.kind + "_" + input.target->name + "_" + input.file.filename().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

class KeptFuzzInput : public ::testing::TestWithParam<KeptInput> {};

TEST_P(KeptFuzzInput, PassesItsTargetsChecks) {
  const KeptInput& input = GetParam();
  std::ifstream stream(input.file, std::ios::binary);
  ASSERT_TRUE(stream) << "cannot read " << input.file;
  // The extra parentheses keep this from being parsed as a function declaration; the empty braces
  // make the end-of-stream iterator.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), {});
  EXPECT_EQ(input.target->check(bytes), "") << input.file;
}

INSTANTIATE_TEST_SUITE_P(FuzzInputs, KeptFuzzInput, ::testing::ValuesIn(kept_inputs()),
                         [](const ::testing::TestParamInfo<KeptInput>& info) {
                           return test_name(info.param);
                         });

}  // namespace
}  // namespace bbs
