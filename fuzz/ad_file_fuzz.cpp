// libFuzzer entry point: every input goes through the checks of ad_file_check.h.
#include <cstddef>
#include <cstdint>

#include "ad_file_check.h"
#include "failure_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bbs::fuzz::abort_on_failure(bbs::fuzz::ad_file_failure({data, size}));
  return 0;
}
