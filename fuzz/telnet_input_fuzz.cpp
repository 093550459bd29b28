// libFuzzer entry point: every input goes through the checks of telnet_input_check.h.
#include <cstddef>
#include <cstdint>

#include "failure_report.h"
#include "telnet_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bbs::fuzz::abort_on_failure(bbs::fuzz::telnet_input_failure({data, size}));
  return 0;
}
