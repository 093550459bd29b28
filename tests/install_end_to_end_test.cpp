// The install a sysop runs: `cmake --install` of the built tree into a prefix of the test's own,
// the units it puts in place checked by systemd and played as they stand, the manual page
// rendered by man, and the Debian package `make deb` builds holding what the install puts in
// place.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "program/command_line.h"
#include "support/command_run.h"
#include "support/inetd_server.h"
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

// The files (not the folders) a package holds, as "./usr/bin/bbs-ad".
std::set<std::string> package_files(const fs::path& package) {
  const CommandResult contents = run_command({"dpkg-deb", "--contents", package.string()});
  std::set<std::string> files;
  std::istringstream lines(contents.output);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (!path.ends_with('/')) files.insert(path);
  }
  return files;
}

// The machine's architecture as Debian names it ("amd64"), which the package's name ends with.
std::string dpkg_architecture() {
  std::string architecture = run_command({"dpkg", "--print-architecture"}).output;
  while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
  return architecture;
}

// The built tree installed as `DESTDIR=ROOT cmake --install --prefix PREFIX` puts it: into a
// fresh folder standing for the system's root, so that units bound for /etc/systemd/system stay
// in the test's own. The root is open to every user, as a system's is, for a call run as nobody.
struct InstalledTree {
  explicit InstalledTree(std::string install_prefix = "/opt/bbs-ad")
      : prefix(std::move(install_prefix)) {
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    install = run_command({"cmake", "--install", BBS_AD_BUILD_DIR, "--prefix", prefix}, {},
                          {"DESTDIR=" + root.string()});
  }
  // Where a path of the installed system is in the test's root.
  fs::path staged(const std::string& path) const { return root.string() + path; }
  // `text` (a unit, a line) with the paths of the install as they stand in the test's root.
  std::string as_staged(const std::string& text) const {
    return replaced(text, prefix + "/", staged(prefix + "/").string());
  }

  testing::TempDir dir;
  fs::path root = dir.path() / "root";
  std::string prefix;
  CommandResult install;
  fs::path service = staged("/etc/systemd/system/bbs-ad@.service");
  fs::path socket = staged("/etc/systemd/system/bbs-ad.socket");
  fs::path web_service = staged("/etc/systemd/system/bbs-ad-web.service");
  fs::path web_page = staged(prefix + "/share/bbs-ad/web");

 private:
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  }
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

// The units installed with the web page, which go only where the page goes.
const std::vector<std::string> kWebUnits = {"bbs-ad-web.service", "bbs-ad-bridge.socket",
                                            "bbs-ad-bridge@.service"};

TEST(InstallEndToEnd, PutsEachFileInItsPlaceAndEveryPathTheyNameIsThere) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const std::set<std::string> files = files_under(tree.root);
  for (const char* expected :
       {"opt/bbs-ad/bin/bbs-ad", "opt/bbs-ad/share/bbs-ad/plax.bin",
        "opt/bbs-ad/share/man/man1/bbs-ad.1.gz", "opt/bbs-ad/share/doc/bbs-ad/copyright",
        "etc/systemd/system/bbs-ad.socket", "etc/systemd/system/bbs-ad@.service",
        "opt/bbs-ad/libexec/bbs-ad/bbs-ad-ssh", "opt/bbs-ad/share/bbs-ad/contrib/inetd.conf",
        "opt/bbs-ad/share/bbs-ad/contrib/ssh/bbs-ad.conf"}) {
    EXPECT_TRUE(files.contains(expected)) << expected << " is not installed";
  }
  EXPECT_TRUE(executable(tree.staged("/opt/bbs-ad/bin/bbs-ad")));
  EXPECT_TRUE(executable(tree.staged("/opt/bbs-ad/libexec/bbs-ad/bbs-ad-ssh")));
  EXPECT_EQ(read_file(tree.staged("/opt/bbs-ad/share/bbs-ad/plax.bin")),
            read_file(testing::kShippedPicture));
  EXPECT_EQ(read_file(tree.staged("/opt/bbs-ad/share/doc/bbs-ad/copyright")),
            read_file(fs::path(BBS_AD_SOURCE_DIR) / "package/copyright"));
  // The folder for a board's ads, empty, and beside it the built-in ad as an ad file whose
  // picture is the installed one.
  EXPECT_TRUE(fs::is_directory(tree.staged("/etc/bbs-ad/ads")));
  EXPECT_TRUE(fs::is_empty(tree.staged("/etc/bbs-ad/ads")));
  const std::string example = read_file(tree.staged("/etc/bbs-ad/ghost-meadow.toml"));
  EXPECT_NE(example.find("picture = \"" + tree.prefix + "/share/bbs-ad/plax.bin\""),
            std::string::npos)
      << example;

  // The units, the inetd line, the sshd snippet and its forced command name the places of this
  // install, and each place they name under the prefix is there.
  int paths_named = 0;
  for (const std::string& file : files) {
    if (!file.starts_with("etc/systemd/") && !file.starts_with("opt/bbs-ad/libexec/") &&
        !file.starts_with("opt/bbs-ad/share/bbs-ad/contrib/")) {
      continue;
    }
    const std::string text = read_file(tree.root / file);
    EXPECT_EQ(text.find("/usr/local/"), std::string::npos) << file << " names /usr/local";
    for (const std::string& path : paths_under(text, tree.prefix)) {
      ++paths_named;
      EXPECT_TRUE(fs::exists(tree.staged(path))) << file << " names " << path;
    }
  }
  EXPECT_GE(paths_named, 6) << "the program and its folder, in the service, inetd line, "
                               "forced command and snippet";
}

// systemd reads units from /usr/lib/systemd/system and /usr/local/lib/systemd/system, not from
// lib/systemd/system under any other prefix: there they go to /etc/systemd/system, and the
// install says so.
TEST(InstallEndToEnd, UnitsGoWhereSystemdReadsThemForAnyPrefix) {
  struct Case {
    std::string prefix;
    std::string unit_folder;
  };
  const std::vector<Case> cases = {{"/usr", "/usr/lib/systemd/system"},
                                   {"/usr/local", "/usr/local/lib/systemd/system"},
                                   {"/opt/bbs-ad", "/etc/systemd/system"},
                                   {"/srv/bbs/", "/etc/systemd/system"},
                                   {"/usr/local/bbs-ad", "/etc/systemd/system"}};
  std::string unit_paths;
  if (testing::program_on_path("systemd-analyze")) {
    unit_paths = run_command({"systemd-analyze", "--system", "unit-paths"}).output;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("prefix " + c.prefix);
    InstalledTree tree(c.prefix);
    ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
    for (const char* unit : {"bbs-ad.socket", "bbs-ad@.service"}) {
      EXPECT_TRUE(fs::is_regular_file(tree.staged(c.unit_folder + "/" + unit))) << unit;
    }
    std::set<std::string> unit_files;
    for (const std::string& file : files_under(tree.root)) {
      if (file.ends_with(".socket") || file.ends_with(".service")) unit_files.insert(file);
    }
    for (const std::string& file : unit_files) {
      EXPECT_TRUE(("/" + file).starts_with(c.unit_folder + "/")) << file;
    }
    if (!unit_paths.empty()) {
      EXPECT_NE(unit_paths.find(c.unit_folder + "\n"), std::string::npos)
          << c.unit_folder << " is not a folder systemd reads units from:\n"
          << unit_paths;
    }
    const bool said = tree.install.output.find("The systemd units are in " + c.unit_folder +
                                               ", where systemd finds them") != std::string::npos;
    EXPECT_EQ(said, c.unit_folder == "/etc/systemd/system") << tree.install.output;
  }
}

TEST(InstallEndToEnd, InstalledUnitsPassSystemdAnalyzeVerify) {
  if (!testing::program_on_path("systemd-analyze")) {
    GTEST_SKIP() << "systemd-analyze is not installed (systemd)";
  }
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  // The checker reads copies naming the installed program where it stands in the test's root,
  // the service template checked as an instance of it: its command must be there to run.
  testing::TempDir scratch;
  std::vector<std::string> command = {"systemd-analyze", "verify"};
  for (const char* unit : {"bbs-ad.socket", "bbs-ad@.service"}) {
    command.push_back(
        scratch.write(unit, tree.as_staged(read_file(tree.staged("/etc/systemd/system/") / unit)))
            .string());
  }
  const CommandResult verified = run_command(command);
  EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
  EXPECT_EQ(verified.output + verified.errors, "");
}

TEST(InstallEndToEnd, InstalledProgramPlaysFromTheInstalledPictureFolderAsTheServiceStartsIt) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const std::string service = read_file(tree.service);
  const std::string command = unit_setting(service, "ExecStart");
  const std::string folder = unit_setting(service, "WorkingDirectory");
  ASSERT_EQ(command, "/opt/bbs-ad/bin/bbs-ad --telnet");
  ASSERT_EQ(folder, "/opt/bbs-ad/share/bbs-ad");

  // As the socket unit's call starts it: the unit's program with --telnet, in its folder.
  testing::ServedShow served(tree.staged(folder), {},
                             tree.staged(command.substr(0, command.find(' '))));
  testing::TelnetCaller caller(served, testing::CallerOptions{});
  ASSERT_TRUE(caller.wait_for(testing::shows_picture)) << caller.screen().text() << served.log();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(testing::shows_credits)) << caller.screen().text();
  EXPECT_TRUE(caller.wait_until_closed());
  const std::vector<pid_t> calls = served.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(served.wait_for_call_end(calls.front()), 0) << served.log();
}

// The process of the first call inetd started, from its debug log; nothing if it names none.
std::optional<pid_t> call_started_by(testing::InetdServer& inetd) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string& log = inetd.log();
    const std::size_t execv = log.find(" execv ");
    if (execv != std::string::npos) {
      const std::size_t line = log.rfind('\n', execv);
      const std::size_t start = line == std::string::npos ? 0 : line + 1;
      return static_cast<pid_t>(std::stol(log.substr(start, execv - start)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// The real user id of a process, as its /proc status file's "Uid:" line gives it first; empty
// if the process is gone. Read with one read(2), which a process that ends meanwhile fails.
std::string real_user_of(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[8192];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return "";
  std::istringstream lines(std::string(buffer, static_cast<std::size_t>(n)));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Uid:")) {
      std::istringstream ids(line.substr(4));
      std::string real;
      ids >> real;
      return real;
    }
  }
  return "";
}

// The shipped inetd line as Debian's openbsd-inetd reads it, which splits at blanks and honours
// no quotes: a caller is played the whole show, run as the line's user (nobody).
TEST(InstallEndToEnd, InstalledInetdLinePlaysTheShowUnderOpenbsdInetd) {
  if (!fs::exists(testing::kInetd)) {
    GTEST_SKIP() << testing::kInetd << " is not installed (openbsd-inetd)";
  }
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  std::string line;
  std::istringstream lines(read_file(tree.staged("/opt/bbs-ad/share/bbs-ad/contrib/inetd.conf")));
  for (std::string text; std::getline(lines, text);) {
    if (!text.empty() && !text.starts_with('#')) line = text;
  }
  std::vector<std::string> fields = testing::inetd_fields(tree.as_staged(line));
  ASSERT_GE(fields.size(), 7u) << line;
  EXPECT_EQ(fields[0], "2323");
  EXPECT_EQ(fields[4], "nobody");
  // inetd switches to the line's user only when it runs as root.
  if (geteuid() != 0) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    fields[4] = user->pw_name;
  }

  testing::InetdServer inetd(fields);
  testing::TelnetCaller caller(inetd.connect_caller(), testing::CallerOptions{});
  ASSERT_TRUE(caller.wait_for(testing::shows_picture)) << caller.screen().text() << inetd.log();
  // The call, waiting for its prompt, runs as the line's user: inetd's log names its process
  // ("8461 execv /usr/bin/env"), which env has made the program.
  const passwd* user = getpwnam(fields[4].c_str());
  ASSERT_NE(user, nullptr) << fields[4];
  const std::optional<pid_t> call = call_started_by(inetd);
  ASSERT_TRUE(call.has_value()) << inetd.log();
  EXPECT_EQ(real_user_of(*call), std::to_string(user->pw_uid));
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(testing::shows_credits)) << caller.screen().text() << inetd.log();
  EXPECT_TRUE(caller.wait_until_closed());
}

// The web page's units go only with the page they serve: the install script run on a build
// that made the page and on one that did not.
TEST(InstallEndToEnd, WebUnitsAreInstalledOnlyWithThePage) {
  for (const bool page_built : {true, false}) {
    SCOPED_TRACE(page_built ? "the page built" : "no page");
    testing::TempDir dir;
    const fs::path page = dir.path() / "web";
    fs::create_directories(page);
    if (page_built) dir.write("web/index.html", "<!doctype html>\n");
    const fs::path root = dir.path() / "root";
    const CommandResult installed = run_command(
        {"cmake", "-DCMAKE_INSTALL_PREFIX=/usr", "-DBBS_AD_SOURCE_DIR=" BBS_AD_SOURCE_DIR,
         "-DBBS_AD_STAGING_DIR=" + (dir.path() / "staging").string(),
         "-DBBS_AD_WEB_PAGE=" + page.string(), "-P",
         BBS_AD_SOURCE_DIR "/cmake/install_contrib.cmake"},
        {}, {"DESTDIR=" + root.string()});
    ASSERT_EQ(installed.status, 0) << installed.errors;
    const fs::path units = root / "usr/lib/systemd/system";
    EXPECT_TRUE(fs::exists(units / "bbs-ad.socket"));
    for (const std::string& unit : kWebUnits) {
      EXPECT_EQ(fs::exists(units / unit), page_built) << unit;
    }
    EXPECT_EQ(fs::exists(root / "usr/share/bbs-ad/web/index.html"), page_built);
    EXPECT_EQ(installed.output.find("Left out: the web page and its units") != std::string::npos,
              !page_built)
        << installed.output;
  }
}

TEST(InstallEndToEnd, WebPageIsInstalledWhereItsBridgeServesIt) {
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  if (!fs::exists(tree.web_page)) {
    for (const std::string& unit : kWebUnits) {
      EXPECT_FALSE(fs::exists(tree.staged("/etc/systemd/system/" + unit))) << unit;
    }
    GTEST_SKIP() << "the web page's npm packages are not installed (scripts/install-deps.sh web)";
  }
  // The page and the xterm.js files it loads, in the folder the bridge's unit names.
  for (const char* file : {"index.html", "call.js", "flow.js", "telnet.js", "xterm/index.html",
                           "xterm/xterm.mjs", "xterm/xterm.css"}) {
    EXPECT_TRUE(fs::is_regular_file(tree.web_page / file)) << file << " is not installed";
  }
  const std::string command = unit_setting(read_file(tree.web_service), "ExecStart");
  EXPECT_NE(command.find(" --web /opt/bbs-ad/share/bbs-ad/web "), std::string::npos) << command;
  if (!testing::program_on_path("systemd-analyze") || !fs::exists("/usr/bin/websockify")) {
    GTEST_SKIP() << "systemd-analyze or websockify is not installed";
  }
  testing::TempDir scratch;
  std::vector<std::string> verify = {"systemd-analyze", "verify"};
  for (const std::string& unit : kWebUnits) {
    verify.push_back(
        scratch.write(unit, tree.as_staged(read_file(tree.staged("/etc/systemd/system/" + unit))))
            .string());
  }
  const CommandResult verified = run_command(verify);
  EXPECT_EQ(verified.status, 0) << verified.output << verified.errors;
  EXPECT_EQ(verified.output + verified.errors, "");
}

TEST(InstallEndToEnd, ManPageRendersWithoutWarningsAndNamesEveryOption) {
  if (!testing::program_on_path("man")) GTEST_SKIP() << "man is not installed (man-db)";
  InstalledTree tree;
  ASSERT_EQ(tree.install.status, 0) << tree.install.errors;
  const fs::path page = tree.staged("/opt/bbs-ad/share/man/man1/bbs-ad.1.gz");
  const CommandResult rendered = run_command({"man", "--warnings", "-l", page.string()}, {},
                                             {"MANWIDTH=80", "LC_ALL=C.UTF-8", "MANPAGER=cat"});
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.errors, "") << "man or groff warned";
  for (const OptionDefinition* option : program_options()) {
    EXPECT_NE(rendered.output.find(option->long_name), std::string::npos)
        << option->long_name << " is not in the manual page";
  }
  for (const char* section :
       {"OPTIONS", "KEYS", "EXIT STATUS", "SIGNALS", "SERVING CALLERS", "UNINSTALLING"}) {
    EXPECT_NE(rendered.output.find("\n" + std::string(section) + "\n"), std::string::npos)
        << section;
  }
  const std::string source = read_file(fs::path(BBS_AD_SOURCE_DIR) / "docs/bbs-ad.1");
  EXPECT_EQ(run_command({"gzip", "--decompress", "--stdout", page.string()}).output, source)
      << "the installed page is the source compressed";
  EXPECT_NE(source.find("\"bbs-ad " BBS_AD_VERSION "\""), std::string::npos)
      << "the page's title line names another version than " BBS_AD_VERSION;
}

// The package `make deb` builds, made once in a build tree of its own in the test's build tree
// for the tests that read it or install from its tree: a lock, held until the test is done with
// the tree, keeps two tests (each its own process) from using it at once; the second finds the
// package made.
class BuiltPackage {
 public:
  BuiltPackage() {
    fs::create_directories(tree);
    lock_ = open((tree / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
      failure = "cannot lock " + tree.string();
      return;
    }
    const CommandResult built =
        run_command({"make", "-C", BBS_AD_SOURCE_DIR, "deb", "DEB_DIR=" + tree.string()}, {},
                    {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL="});
    path = tree / ("bbs-ad_" BBS_AD_VERSION "_" + dpkg_architecture() + ".deb");
    if (built.status != 0) {
      failure = built.output + built.errors;
    } else if (!fs::exists(path)) {
      failure = "no " + path.string() + "\n" + built.output;
    }
  }
  ~BuiltPackage() {
    if (lock_ >= 0) close(lock_);
  }
  BuiltPackage(const BuiltPackage&) = delete;
  BuiltPackage& operator=(const BuiltPackage&) = delete;

  const fs::path tree = fs::path(BBS_AD_BUILD_DIR) / "test-deb";
  fs::path path;
  std::string failure;  // why there is none, or empty

 private:
  int lock_ = -1;
};

TEST(InstallEndToEnd, DebPackageHoldsWhatTheInstallPutsInPlaceAndItsUnitsNameItsFiles) {
  for (const char* tool : {"make", "cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!testing::program_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const BuiltPackage built;
  ASSERT_EQ(built.failure, "");
  const fs::path& package = built.path;
  testing::TempDir dir;

  // What the package holds is what the install puts under /usr.
  const fs::path staged = dir.path() / "staged";
  const CommandResult installed =
      run_command({"cmake", "--install", built.tree.string(), "--prefix", "/usr"}, {},
                  {"DESTDIR=" + staged.string()});
  ASSERT_EQ(installed.status, 0) << installed.errors;
  std::set<std::string> expected;
  for (const std::string& file : files_under(staged)) expected.insert("./" + file);
  const std::set<std::string> listed = package_files(package);
  EXPECT_EQ(listed, expected);
  for (const char* file :
       {"./usr/bin/bbs-ad", "./usr/share/doc/bbs-ad/copyright", "./usr/share/man/man1/bbs-ad.1.gz",
        "./usr/lib/systemd/system/bbs-ad.socket", "./usr/lib/systemd/system/bbs-ad@.service"}) {
    EXPECT_TRUE(listed.contains(file)) << file;
  }
  EXPECT_FALSE(listed.contains("./usr/share/man/man1/bbs-ad.1"));

  // The program is one static executable: the package depends on no library, and the binary
  // asks for no dynamic loader. It is stripped: no symbol table.
  const CommandResult depends = run_command({"dpkg-deb", "--field", package.string(), "Depends"});
  EXPECT_EQ(depends.output, "\n") << "the package depends on a library";
  const fs::path root = dir.path() / "root";
  ASSERT_EQ(run_command({"dpkg-deb", "--extract", package.string(), root.string()}).status, 0);
  const fs::path program = root / "usr/bin/bbs-ad";
  const CommandResult headers = run_command({"readelf", "--program-headers", "--wide", program});
  ASSERT_EQ(headers.status, 0) << headers.errors;
  EXPECT_EQ(headers.output.find("INTERP"), std::string::npos) << headers.output;
  const CommandResult sections = run_command({"readelf", "--section-headers", "--wide", program});
  ASSERT_EQ(sections.status, 0) << sections.errors;
  EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << "the program is not stripped";
  EXPECT_EQ(sections.output.find(".debug_"), std::string::npos) << "the program has debug data";

  // The unpacked package's service names its own program and picture folder.
  const std::string service = read_file(root / "usr/lib/systemd/system/bbs-ad@.service");
  EXPECT_EQ(unit_setting(service, "ExecStart"), "/usr/bin/bbs-ad --telnet");
  EXPECT_EQ(unit_setting(service, "WorkingDirectory"), "/usr/share/bbs-ad");
  EXPECT_TRUE(fs::exists(root / "usr/share/bbs-ad/plax.bin"));

  // Its maintainer scripts are there, to run.
  const fs::path control = dir.path() / "control";
  ASSERT_EQ(run_command({"dpkg-deb", "--control", package.string(), control.string()}).status, 0);
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    EXPECT_TRUE(executable(control / script)) << script;
  }
}

// `make uninstall` takes away every file the install listed in its manifest, and the folders of
// bbs-ad's own it leaves empty, but keeps a file the sysop put in one of them.
TEST(InstallEndToEnd, UninstallRemovesWhatTheInstallPutInPlaceAndKeepsTheSysopsFiles) {
  for (const char* tool : {"make", "cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
    if (!testing::program_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const BuiltPackage built;  // its tree, which no other test installs from at the same time
  ASSERT_EQ(built.failure, "");
  testing::TempDir dir;
  const fs::path root = dir.path() / "root";
  const CommandResult installed =
      run_command({"cmake", "--install", built.tree.string(), "--prefix", "/opt/bbs-ad"}, {},
                  {"DESTDIR=" + root.string()});
  ASSERT_EQ(installed.status, 0) << installed.errors;
  const std::set<std::string> files = files_under(root);
  ASSERT_TRUE(files.contains("etc/systemd/system/bbs-ad.socket"));
  ASSERT_TRUE(files.contains("opt/bbs-ad/share/bbs-ad/contrib/inetd.conf"));
  testing::write_file(root / "opt/bbs-ad/share/bbs-ad/sysop.ans", "the sysop's own");

  const CommandResult removed =
      run_command({"make", "-C", BBS_AD_SOURCE_DIR, "uninstall",
                   "RELEASE_DIR=" + built.tree.string(), "DESTDIR=" + root.string()},
                  {}, {"MAKEFLAGS=", "MFLAGS=", "MAKELEVEL="});
  ASSERT_EQ(removed.status, 0) << removed.output << removed.errors;
  EXPECT_EQ(files_under(root), std::set<std::string>{"opt/bbs-ad/share/bbs-ad/sysop.ans"});
  for (const char* folder : {"opt/bbs-ad/libexec", "opt/bbs-ad/share/bbs-ad/web",
                             "opt/bbs-ad/share/bbs-ad/contrib", "opt/bbs-ad/share/doc/bbs-ad"}) {
    EXPECT_FALSE(fs::exists(root / folder)) << folder << " is left";
  }
  EXPECT_TRUE(fs::exists(root / "etc/systemd/system")) << "a folder of the system's";
}

// The package installed on this machine as a sysop installs it, its socket enabled, a drop-in of
// the sysop's own beside it; then removed and purged, leaving nothing of it but the sysop's file.
// It changes the machine's own package database and /etc: a lock shared by every checkout on the
// machine keeps two such tests apart, and the fixture purges the package whatever happens.
class PackageOnThisMachine : public ::testing::Test {
 protected:
  static constexpr const char* kLock = "/run/lock/bbs-ad-package-test.lock";
  const fs::path kDropIn = "/etc/systemd/system/bbs-ad.socket.d";

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    for (const char* tool : {"make", "cpack", "dpkg", "apt-get", "systemctl"}) {
      if (!testing::program_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    lock_ = open(kLock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock_, 0) << kLock;
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    if (package_status() != "") {
      GTEST_SKIP() << "the bbs-ad package is on this machine (" << package_status()
                   << "): the test would remove it";
    }
    ASSERT_FALSE(fs::exists(kDropIn)) << kDropIn << " is there before the test";
    touched_ = true;
  }

  void TearDown() override {
    if (touched_) {
      if (package_status() != "") apt_get({"purge", "bbs-ad"});
      fs::remove_all(kDropIn);
    }
    if (lock_ >= 0) close(lock_);
  }

  // dpkg's status of the package ("install ok installed", "deinstall ok config-files"), empty
  // when dpkg knows nothing of it.
  static std::string package_status() {
    const CommandResult status = run_command({"dpkg-query", "-W", "-f=${Status}", "bbs-ad"});
    return status.status == 0 ? status.output : "";
  }

  static CommandResult apt_get(std::vector<std::string> arguments) {
    std::vector<std::string> command = {"apt-get", "-o", "DPkg::Lock::Timeout=600", "-y", "-q"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_command(command, {}, {"DEBIAN_FRONTEND=noninteractive"});
  }

  // Every path under /etc/systemd and in deb-systemd-helper's records that names the package.
  static std::set<std::string> unit_traces() {
    std::set<std::string> traces;
    for (const char* folder : {"/etc/systemd", "/var/lib/systemd/deb-systemd-helper-enabled",
                               "/var/lib/systemd/deb-systemd-helper-masked"}) {
      if (!fs::exists(folder)) continue;
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("bbs-ad")) {
          traces.insert(entry.path().string());
        }
      }
    }
    return traces;
  }

  int lock_ = -1;
  bool touched_ = false;
};

TEST_F(PackageOnThisMachine, RemovalDisablesItsUnitsAndPurgeLeavesNothingButTheSysopsFiles) {
  const BuiltPackage built;
  ASSERT_EQ(built.failure, "");
  const std::set<std::string> files = package_files(built.path);

  const CommandResult installed = apt_get({"install", "--no-install-recommends", built.path});
  ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
  ASSERT_EQ(package_status(), "install ok installed");
  for (const std::string& file : files) EXPECT_TRUE(fs::exists(file.substr(1))) << file;
  // Installed, nothing is enabled; the sysop enables the socket and changes its port.
  EXPECT_EQ(unit_traces().count("/etc/systemd/system/sockets.target.wants/bbs-ad.socket"), 0u);
  const CommandResult enabled = run_command({"systemctl", "enable", "bbs-ad.socket"});
  ASSERT_EQ(enabled.status, 0) << enabled.errors;
  ASSERT_TRUE(fs::is_symlink("/etc/systemd/system/sockets.target.wants/bbs-ad.socket"));
  fs::create_directories(kDropIn);
  testing::write_file(kDropIn / "port.conf", "[Socket]\nListenStream=\nListenStream=2300\n");

  const CommandResult removed = apt_get({"remove", "bbs-ad"});
  ASSERT_EQ(removed.status, 0) << removed.output << removed.errors;
  for (const std::string& file : files) EXPECT_FALSE(fs::exists(file.substr(1))) << file;
  for (const char* folder : {"/usr/share/bbs-ad", "/usr/libexec/bbs-ad", "/usr/share/doc/bbs-ad"}) {
    EXPECT_FALSE(fs::exists(folder)) << folder << " is left";
  }
  EXPECT_EQ(unit_traces().count("/etc/systemd/system/sockets.target.wants/bbs-ad.socket"), 0u)
      << "the socket is still enabled";
  EXPECT_TRUE(fs::exists(kDropIn / "port.conf")) << "the sysop's drop-in is gone";

  const CommandResult purged = apt_get({"purge", "bbs-ad"});
  ASSERT_EQ(purged.status, 0) << purged.output << purged.errors;
  EXPECT_EQ(package_status(), "");
  EXPECT_EQ(unit_traces(), std::set<std::string>{kDropIn.string()});
  EXPECT_TRUE(fs::exists(kDropIn / "port.conf")) << "the sysop's drop-in is gone";
  for (const fs::directory_entry& entry : fs::directory_iterator("/var/lib/dpkg/info")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("bbs-ad."))
        << entry.path() << " is left";
  }
}

}  // namespace
}  // namespace bbs
