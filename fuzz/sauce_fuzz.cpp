// libFuzzer entry point: every input goes through the checks of sauce_check.h.
#include <cstddef>
#include <cstdint>

#include "failure_report.h"
#include "sauce_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bbs::fuzz::abort_on_failure(bbs::fuzz::sauce_failure({data, size}));
  return 0;
}
