// The install a sysop runs: `cmake --install` of the built tree into a prefix of the test's own,
// the units it puts in place checked by systemd and played as they stand, the manual page
// rendered by man, and the Debian package `make deb` builds holding what the install puts in
// place.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/command_line.h"
#include "support/command_run.h"
#include "support/served_show.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

namespace fs = std::filesystem;
using testing::CommandResult;
using testing::run_command;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `root`, as a path relative to it.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

// The value of `key=` in a unit file, the first such line.
std::string unit_setting(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// The built tree installed into a fresh prefix, as `cmake --install --prefix` puts it.
struct InstalledTree {
  testing::TempDir dir;
  fs::path prefix = dir.path() / "prefix";
  CommandResult install =
      run_command({"cmake", "--install", BBS_AD_BUILD_DIR, "--prefix", prefix.string()});
  fs::path service = prefix / "lib/systemd/system/bbs-ad@.service";
  fs::path socket = prefix / "lib/systemd/system/bbs-ad.socket";
  fs::path web_service = prefix / "lib/systemd/system/bbs-ad-web.service";
  fs::path web_page = prefix / "share/bbs-ad/web";
};

// Each path in `text` that starts with `folder` + "/", up to a blank or a shell's quote or
// operator.
std::vector<std::string> paths_under(const std::string& text, const std::string& folder) {
  std::vector<std::string> paths;
  for (std::size_t at = text.find(folder + "/"); at != std::string::npos;
       at = text.find(folder + "/", at + 1)) {
    const std::size_t end = text.find_first_of(" \t\n\"';|&", at);
    paths.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return paths;
}

bool executable(const fs::path& path) {
  return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

TEST(InstallEndToEnd, PutsEachFileInItsPlaceAndEveryPathTheyNameIsThere) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const std::set<std::string> files = files_under(tree.prefix);
  for (const char* expected :
       {"bin/bbs-ad", "share/bbs-ad/plax.bin", "share/man/man1/bbs-ad.1",
        "lib/systemd/system/bbs-ad.socket", "lib/systemd/system/bbs-ad@.service",
        "lib/systemd/system/bbs-ad-web.service", "libexec/bbs-ad/bbs-ad-ssh",
        "share/bbs-ad/contrib/inetd.conf", "share/bbs-ad/contrib/ssh/bbs-ad.conf"}) {
    EXPECT_TRUE(files.contains(expected)) << expected << " is not installed";
  }
  EXPECT_TRUE(executable(tree.prefix / "bin/bbs-ad"));
  EXPECT_TRUE(executable(tree.prefix / "libexec/bbs-ad/bbs-ad-ssh"));
  EXPECT_EQ(read_file(tree.prefix / "share/bbs-ad/plax.bin"), read_file(testing::kShippedPicture));

  // The units, the inetd line, the sshd snippet and its forced command name the places of this
  // install, and each place they name under the prefix is there.
  int paths_named = 0;
  for (const std::string& file : files) {
    if (!file.starts_with("lib/systemd/") && !file.starts_with("libexec/") &&
        !file.starts_with("share/bbs-ad/contrib/")) {
      continue;
    }
    const std::string text = read_file(tree.prefix / file);
    EXPECT_EQ(text.find("/usr/local/"), std::string::npos) << file << " names /usr/local";
    for (const std::string& path : paths_under(text, tree.prefix.string())) {
      // The web page, left out when its npm packages are missing, has a test of its own.
      if (path.starts_with(tree.web_page.string()) && !fs::exists(tree.web_page)) continue;
      ++paths_named;
      EXPECT_TRUE(fs::exists(path)) << file << " names " << path;
    }
  }
  EXPECT_GE(paths_named, 6) << "the program and its folder, in the service, inetd line, "
                               "forced command and snippet";
}

TEST(InstallEndToEnd, InstalledUnitsPassSystemdAnalyzeVerify) {
  if (!testing::program_on_path("systemd-analyze")) {
    GTEST_SKIP() << "systemd-analyze is not installed (systemd)";
  }
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  // The service template is checked as an instance of it: its command must be there to run.
  const CommandResult verified =
      run_command({"systemd-analyze", "verify", tree.socket.string(), tree.service.string()});
  EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
  EXPECT_EQ(verified.output + verified.errors, "");
}

TEST(InstallEndToEnd, InstalledProgramPlaysFromTheInstalledPictureFolderAsTheServiceStartsIt) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const std::string service = read_file(tree.service);
  const std::string command = unit_setting(service, "ExecStart");
  const std::string folder = unit_setting(service, "WorkingDirectory");
  ASSERT_EQ(command, (tree.prefix / "bin/bbs-ad").string() + " --telnet");
  ASSERT_EQ(folder, (tree.prefix / "share/bbs-ad").string());

  // As the socket unit's call starts it: the unit's program with --telnet, in its folder.
  testing::ServedShow served(folder, {}, command.substr(0, command.find(' ')));
  testing::TelnetCaller caller(served, testing::CallerOptions{});
  ASSERT_TRUE(caller.wait_for(testing::shows_picture)) << caller.screen().text() << served.log();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(testing::shows_credits)) << caller.screen().text();
  EXPECT_TRUE(caller.wait_until_closed());
  const std::vector<pid_t> calls = served.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(served.wait_for_call_end(calls.front()), 0) << served.log();
}

TEST(InstallEndToEnd, WebPageIsInstalledWhereItsBridgeServesIt) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  if (!fs::exists(tree.web_page)) {
    GTEST_SKIP() << "the web page's npm packages are not installed (scripts/install-deps.sh web)";
  }
  // The page and the xterm.js files it loads, in the folder the bridge's unit names.
  for (const char* file : {"index.html", "call.js", "flow.js", "telnet.js", "xterm/index.html",
                           "xterm/xterm.mjs", "xterm/xterm.css"}) {
    EXPECT_TRUE(fs::is_regular_file(tree.web_page / file)) << file << " is not installed";
  }
  const std::string command = unit_setting(read_file(tree.web_service), "ExecStart");
  EXPECT_NE(command.find(" --web " + tree.web_page.string() + " "), std::string::npos) << command;
  if (!testing::program_on_path("systemd-analyze") || !fs::exists("/usr/bin/websockify")) {
    GTEST_SKIP() << "systemd-analyze or websockify is not installed";
  }
  const CommandResult verified = run_command({"systemd-analyze", "verify", tree.web_service});
  EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
  EXPECT_EQ(verified.output + verified.errors, "");
}

TEST(InstallEndToEnd, ManPageRendersWithoutWarningsAndNamesEveryOption) {
  if (!testing::program_on_path("man")) GTEST_SKIP() << "man is not installed (man-db)";
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const fs::path page = tree.prefix / "share/man/man1/bbs-ad.1";
  const CommandResult rendered = run_command({"man", "--warnings", "-l", page.string()}, {},
                                             {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat"});
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.errors, "") << "man or groff warned";
  for (const OptionDefinition* option : program_options()) {
    EXPECT_NE(rendered.output.find(option->long_name), std::string::npos)
        << option->long_name << " is not in the manual page";
  }
  for (const char* section : {"OPTIONS", "KEYS", "EXIT STATUS", "SIGNALS", "SERVING CALLERS"}) {
    EXPECT_NE(rendered.output.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  EXPECT_NE(read_file(page).find("\"bbs-ad " BBS_AD_VERSION "\""), std::string::npos)
      << "the page's title line names another version than " BBS_AD_VERSION;
}

TEST(InstallEndToEnd, DebPackageHoldsWhatTheInstallPutsInPlaceAndItsUnitsNameItsFiles) {
  for (const char* tool : {"make", "cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!testing::program_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  testing::TempDir dir;
  const fs::path deb_dir = dir.path() / "deb";
  const CommandResult built =
      run_command({"make", "-C", BBS_AD_SOURCE_DIR, "deb", "DEB_DIR=" + deb_dir.string()}, {},
                  {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL="});
  ASSERT_EQ(built.status, 0) << built.output << built.errors;
  fs::path package;
  for (const fs::directory_entry& entry : fs::directory_iterator(deb_dir)) {
    if (entry.path().extension() == ".deb") package = entry.path();
  }
  ASSERT_FALSE(package.empty()) << built.output;
  EXPECT_TRUE(package.filename().string().starts_with("bbs-ad_" BBS_AD_VERSION "_"));

  // What the package holds is what the install puts under /usr.
  const fs::path staged = dir.path() / "staged";
  const CommandResult installed =
      run_command({"cmake", "--install", deb_dir.string(), "--prefix", "/usr"}, {},
                  {"DESTDIR=" + staged.string()});
  ASSERT_EQ(installed.status, 0) << installed.errors;
  std::set<std::string> expected;
  for (const std::string& file : files_under(staged)) expected.insert("./" + file);
  const CommandResult contents = run_command({"dpkg-deb", "--contents", package.string()});
  ASSERT_EQ(contents.status, 0) << contents.errors;
  std::set<std::string> listed;
  std::istringstream lines(contents.output);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (!path.ends_with('/')) listed.insert(path);
  }
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(listed.contains("./usr/bin/bbs-ad"));

  // The program is one static executable: the package depends on no library, and the binary
  // asks for no dynamic loader.
  const CommandResult depends = run_command({"dpkg-deb", "--field", package.string(), "Depends"});
  EXPECT_EQ(depends.output, "\n") << "the package depends on a library";
  const fs::path root = dir.path() / "root";
  ASSERT_EQ(run_command({"dpkg-deb", "--extract", package.string(), root.string()}).status, 0);
  const CommandResult headers =
      run_command({"readelf", "--program-headers", "--wide", (root / "usr/bin/bbs-ad").string()});
  ASSERT_EQ(headers.status, 0) << headers.errors;
  EXPECT_EQ(headers.output.find("INTERP"), std::string::npos) << headers.output;

  // The unpacked package's service names its own program and picture folder.
  const std::string service = read_file(root / "usr/lib/systemd/system/bbs-ad@.service");
  EXPECT_EQ(unit_setting(service, "ExecStart"), "/usr/bin/bbs-ad --telnet");
  EXPECT_EQ(unit_setting(service, "WorkingDirectory"), "/usr/share/bbs-ad");
  EXPECT_TRUE(fs::exists(root / "usr/share/bbs-ad/plax.bin"));
}

}  // namespace
}  // namespace bbs
