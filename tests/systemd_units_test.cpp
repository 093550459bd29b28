// The systemd units of contrib/, read by systemd's own checker without a running manager: both
// load without a complaint, and the call's service is confined to the "OK" band or better, at the
// exposure level docs/telnet.md states.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace bbs {
namespace {

const std::filesystem::path kSource = BBS_AD_SOURCE_DIR;
const std::filesystem::path kService = kSource / "contrib" / "bbs-ad@.service";
const std::filesystem::path kSocket = kSource / "contrib" / "bbs-ad.socket";
const std::filesystem::path kWebService = kSource / "contrib" / "bbs-ad-web.service";
const std::filesystem::path kBridgeSocket = kSource / "contrib" / "bbs-ad-bridge.socket";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Finished {
  int status = -1;  // the exit status, or -1 if it did not exit
  std::string output;
  std::string errors;
};

// Runs `command` (found on PATH), its standard output and error kept apart.
Finished run(std::vector<std::string> command, const testing::TempDir& scratch) {
  const std::filesystem::path output = scratch.path() / "stdout";
  const std::filesystem::path errors = scratch.path() / "stderr";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  Finished finished;
  const int spawned = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return finished;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status))
    finished.status = WEXITSTATUS(status);
  finished.output = read_file(output);
  finished.errors = read_file(errors);
  return finished;
}

// The value of `key=` in a unit, its first such line; empty if there is none.
std::string setting(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// The overall rating in what `systemd-analyze security` printed, "→ Overall exposure level for
// bbs-ad@i.service: 0.2 SAFE 😀": the figure and its band, both empty if there is none.
struct Exposure {
  std::string figure;
  std::string band;
};

Exposure exposure_in(const std::string& output) {
  const std::size_t line = output.find("Overall exposure level for ");
  if (line == std::string::npos) return {};
  const std::size_t figure_at = output.find(": ", line);
  if (figure_at == std::string::npos) return {};
  const std::size_t band_at = output.find(' ', figure_at + 2);
  if (band_at == std::string::npos) return {};
  return Exposure{.figure = output.substr(figure_at + 2, band_at - figure_at - 2),
                  .band = output.substr(band_at + 1, output.find(' ', band_at + 1) - band_at - 1)};
}

// The checker makes sure ExecStart names a program that is there: it reads a copy of both units
// whose service starts the program just built.
TEST(SystemdUnits, VerifyAcceptsTheSocketAndTheServiceWithoutAComplaint) {
  testing::TempDir scratch;
  const std::string service = read_file(kService);
  const std::string installed = "ExecStart=/usr/local/bin/bbs-ad ";
  const std::size_t at = service.find(installed);
  ASSERT_NE(at, std::string::npos) << "the service starts /usr/local/bin/bbs-ad";
  std::string built = service;
  built.replace(at, installed.size(), "ExecStart=" + std::string(BBS_AD_BINARY) + " ");
  const std::filesystem::path service_copy = scratch.write("bbs-ad@.service", built);
  const std::filesystem::path socket_copy = scratch.write("bbs-ad.socket", read_file(kSocket));
  // The web bridge's socket, whose calls are the same service under its own name.
  const std::filesystem::path bridge_service_copy = scratch.write("bbs-ad-bridge@.service", built);
  const std::filesystem::path bridge_socket_copy =
      scratch.write("bbs-ad-bridge.socket", read_file(kBridgeSocket));

  const Finished verify =
      run({"systemd-analyze", "verify", socket_copy.string(), service_copy.string(),
           bridge_socket_copy.string(), bridge_service_copy.string()},
          scratch);
  EXPECT_EQ(verify.status, 0) << verify.errors;
  EXPECT_EQ(verify.output + verify.errors, "") << "every line is a setting it takes";
}

TEST(SystemdUnits, TheCallsServiceIsConfinedToTheExposureLevelTheTelnetPageStates) {
  testing::TempDir scratch;
  const Finished security =
      run({"systemd-analyze", "security", "--offline=true", kService.string()}, scratch);
  ASSERT_EQ(security.status, 0) << security.errors;
  EXPECT_EQ(security.errors, "") << "every line is a setting it takes";

  const Exposure exposure = exposure_in(security.output);
  ASSERT_FALSE(exposure.figure.empty()) << security.output;
  const std::string& figure = exposure.figure;
  const std::string& band = exposure.band;
  EXPECT_LE(std::stod(figure), 1.9) << "the \"OK\" band or better\n" << security.output;
  const std::string stated = "rates it " + figure + ", \"" + band + "\"";
  EXPECT_NE(read_file(kSource / "docs/telnet.md").find(stated), std::string::npos)
      << "docs/telnet.md says: " << stated;
}

// The web page's bridge, Debian's websockify, confined like the calls but for its network.
TEST(SystemdUnits, TheWebBridgeServiceVerifiesAndIsConfinedToTheOkBand) {
  testing::TempDir scratch;
  const Finished verify = run({"systemd-analyze", "verify", kWebService.string()}, scratch);
  EXPECT_EQ(verify.status, 0) << verify.errors;
  EXPECT_EQ(verify.output + verify.errors, "") << "every line is a setting it takes";

  const Finished security =
      run({"systemd-analyze", "security", "--offline=true", kWebService.string()}, scratch);
  ASSERT_EQ(security.status, 0) << security.errors;
  const Exposure exposure = exposure_in(security.output);
  ASSERT_FALSE(exposure.figure.empty()) << security.output;
  EXPECT_LE(std::stod(exposure.figure), 1.9) << "the \"OK\" band or better\n" << security.output;
}

// The callers' socket takes only a few calls at once from one address, so a caller cannot take
// every place; the web bridge, whose calls all come from its own address, calls a socket of its
// own on the loopback address that has no such limit, or it would take as few.
TEST(SystemdUnits, CallersAreLimitedPerAddressAndTheWebBridgeCallsASocketWithoutThatLimit) {
  const std::string socket = read_file(kSocket);
  const std::string per_source = setting(socket, "MaxConnectionsPerSource");
  ASSERT_FALSE(per_source.empty()) << "bbs-ad.socket has no MaxConnectionsPerSource=";
  EXPECT_GE(std::stoi(per_source), 1);
  EXPECT_LE(std::stoi(per_source), 10) << "a small number";
  EXPECT_LT(std::stoi(per_source), std::stoi(setting(socket, "MaxConnections")));

  const std::string command = setting(read_file(kWebService), "ExecStart");
  const std::string target = command.substr(command.rfind(' ') + 1);
  const std::string bridge = read_file(kBridgeSocket);
  EXPECT_EQ(setting(bridge, "ListenStream"), target) << "the bridge calls " << target;
  EXPECT_TRUE(target.starts_with("127.0.0.1:")) << "the bridge's socket is for the bridge alone";
  EXPECT_NE(setting(socket, "ListenStream"), target.substr(target.find(':') + 1));
  EXPECT_EQ(setting(bridge, "MaxConnectionsPerSource"), "");
  EXPECT_EQ(setting(bridge, "Accept"), "yes");
  EXPECT_EQ(read_file(kSource / "contrib" / "bbs-ad-bridge@.service"), read_file(kService))
      << "a bridged call is confined as any call";
}

}  // namespace
}  // namespace bbs
