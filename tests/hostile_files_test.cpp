// The real program and the door's host-file reads meet pipes, devices and a
// file-size limit where they expect ordinary files. Each run is under a hard
// time limit: a hang or a spin fails the test instead of stopping the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "door/host/host_files.h"
#include "test_support.h"

namespace {

// The lines a configuration file holds before its conference table.
const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

// Returns a conference record for the entry prefix and NEWS files under base in dir.
std::string Record(const TempDirectory& dir, const std::string& base) {
  return base + "\r\n" + (dir / base) + "\r\n" + (dir / (base + ".NWS")) + "\r\n" + (dir / (base + "G.NWS")) +
         "\r\n\r\n";
}

// Writes entry n of the conference under base, never expiring, its one line being text.
void WriteEntry(const TempDirectory& dir, const std::string& base, int n, const std::string& text) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", n);
  WriteBytes(dir / (base + "." + number), "00-00-00\r\n" + text + "\r\n");
  WriteBytes(dir / (base + "G." + number), "00-00-00\r\nG:" + text + "\r\n");
}

// Runs the daily maintenance of the program on configuration with the console
// output going to output; a positive sizeLimit limits the size of files it
// writes. Returns the wait status; ends it by SIGALRM after 20 seconds.
int RunDaily(const std::string& configuration, const std::string& output, rlim_t sizeLimit = 0) {
  return RunInChild(20, [&] {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (sizeLimit > 0) {
      rlimit limit{sizeLimit, sizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // As a shell gives it: the program itself must keep the limit from killing it.
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string argument = "/DAILY:" + configuration;
    execl(NOTICOR_BINARY, "noticor", argument.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

enum class Hostile { Fifo, LinkToDevZero };

void MakeHostile(Hostile kind, const std::string& path) {
  std::filesystem::remove(path);
  if (kind == Hostile::Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  else std::filesystem::create_symlink("/dev/zero", path);
}

const struct {
  Hostile kind;
  const char* what;
} kHostiles[] = {{Hostile::Fifo, "a FIFO"}, {Hostile::LinkToDevZero, "a link to /dev/zero"}};

}  // namespace

// An entry that is no file stops the count like a missing one; a header that
// is none is left out; the rest of the conference is built as usual.
TEST(HostileFilesTest, APipeOrDeviceAsEntryOrHeaderIsAFileThatCannotBeOpened) {
  for (const auto& hostile : kHostiles) {
    for (const std::string place : {"NEWS.002", "NEWS.000"}) {
      TempDirectory dir;
      WriteBytes(dir / "news.cfg", kHeadLines + Record(dir, "NEWS"));
      WriteEntry(dir, "NEWS", 1, "first");
      WriteEntry(dir, "NEWS", 2, "second");
      WriteEntry(dir, "NEWS", 3, "third");
      MakeHostile(hostile.kind, dir / place);
      const int status = RunDaily(dir / "news.cfg", dir / "console.out");
      const std::string context = std::string(hostile.what) + " as " + place + ":\n" + ReadBytes(dir / "console.out");
      EXPECT_EQ(DescribeStatus(status), "exit code 0") << context;
      if (place == "NEWS.002") {
        EXPECT_EQ(ReadBytes(dir / "NEWS.NWS"), "first\r\n") << context;  // the count stopped at 2
        EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "00-00-00\r\nthird\r\n") << context;
      } else {
        EXPECT_EQ(ReadBytes(dir / "NEWS.NWS"), "third\r\nsecond\r\nfirst\r\n") << context;
        EXPECT_EQ(ReadBytes(dir / "NEWSG.NWS"), "G:third\r\nG:second\r\nG:first\r\n") << context;
      }
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / place))) << context;
    }
  }
}

TEST(HostileFilesTest, APipeOrDeviceAsTheConfigurationIsAMissingOne) {
  for (const auto& hostile : kHostiles) {
    TempDirectory dir;
    MakeHostile(hostile.kind, dir / "news.cfg");
    const int status = RunDaily(dir / "news.cfg", dir / "console.out");
    EXPECT_EQ(DescribeStatus(status), "exit code 1") << hostile.what;
    EXPECT_EQ(ReadBytes(dir / "console.out"), "File (" + (dir / "news.cfg") + ") missing!\n\n") << hostile.what;
  }
}

// The door's start-up then shows "Could Not Read DOOR.SYS" (or GAPBBS.CNF) and ends.
TEST(HostileFilesTest, APipeOrDeviceAsAHostFileCannotBeRead) {
  for (const auto& hostile : kHostiles) {
    for (const std::string name : {"DOOR.SYS", "GAPBBS.CNF"}) {
      TempDirectory dir;
      WriteBytes(dir / "GAPBBS.CNF", std::string(258, ' '));
      MakeHostile(hostile.kind, dir / name);
      const int status = RunInChild(10, [&] {
        HostLines lines;
        lines.hostDirectory = dir.path();
        lines.hostType = HostType::Gap;
        HostFacts facts;
        const HostFileResult read = name == "DOOR.SYS" ? ReadDropFile(lines, facts) : ReadHostConfig(lines, facts);
        return read.status == HostFileStatus::Missing ? 0 : 1;
      });
      EXPECT_EQ(DescribeStatus(status), "exit code 0") << hostile.what << " as " << name;
    }
  }
}

// A size limit reached while a NEWS file is written fails that conference like
// a full disk: its old NEWS files stay, no temporary is left, the next conference is built.
TEST(HostileFilesTest, AFileSizeLimitFailsTheWriteAndTheRunGoesOn) {
  TempDirectory dir;
  WriteBytes(dir / "news.cfg", kHeadLines + Record(dir, "BIG") + Record(dir, "SMALL"));
  for (int n = 1; n <= 40; ++n) WriteEntry(dir, "BIG", n, std::string(200, static_cast<char>('a' + n % 26)));
  WriteEntry(dir, "SMALL", 1, "small");
  WriteBytes(dir / "BIG.NWS", "old plain\r\n");
  WriteBytes(dir / "BIGG.NWS", "old graphics\r\n");
  const int status = RunDaily(dir / "news.cfg", dir / "console.out", 4096);
  const std::string output = ReadBytes(dir / "console.out");
  EXPECT_EQ(DescribeStatus(status), "exit code 1") << output;
  EXPECT_NE(output.find("Cannot write NEWS file"), std::string::npos) << output;
  EXPECT_NE(output.find("File too large"), std::string::npos) << output;
  EXPECT_EQ(ReadBytes(dir / "BIG.NWS"), "old plain\r\n");
  EXPECT_EQ(ReadBytes(dir / "BIGG.NWS"), "old graphics\r\n");
  EXPECT_EQ(ReadBytes(dir / "SMALL.NWS"), "small\r\n");
  EXPECT_EQ(ReadBytes(dir / "SMALLG.NWS"), "G:small\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".noticor-")) << entry.path();
}

namespace {

// What a run of the program is given besides its configuration.
struct RunSetup {
  size_t descriptors = 0;     // positive: the most it may open beyond standard input, output and error
  bool unprivileged = false;  // runs as the unprivileged user (the tests hand the tree over to it)
  std::string readOnly;       // a folder mounted read-only for the run
};

// How a run ended and what its console showed.
struct RunResult {
  int status = -1;
  std::string shown;
};

// Runs the program's daily maintenance of configuration with a terminal as its
// console, so that its colours go out; ends it by SIGALRM after 20 seconds.
// kNotPossibleHere as the exit code: the system does not allow the setup.
RunResult RunDailyOnTerminal(const std::string& configuration, const RunSetup& setup) {
  RunResult result;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw;
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  result.status = RunInChild(20, [&] {
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    CloseInheritedDescriptors();
    if (!setup.readOnly.empty() && !MountReadOnly(setup.readOnly)) return kNotPossibleHere;
    // Opened while this process may still reach it; closed again as the program starts.
    const int program = open(NOTICOR_BINARY, O_PATH | O_CLOEXEC);
    if (setup.unprivileged && !DropPrivileges()) return kNotPossibleHere;
    if (setup.descriptors > 0) LimitDescriptors(setup.descriptors);
    setenv("NOTICOR_DAILY_JOBS", "1", 1);
    const std::string argument = "/DAILY:" + configuration;
    char* const arguments[] = {const_cast<char*>("noticor"), const_cast<char*>(argument.c_str()), nullptr};
    fexecve(program, arguments, environ);
    return 127;
  });
  close(terminal);
  char chunk[4096];
  for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;)
    result.shown.append(chunk, static_cast<size_t>(got));
  close(master);
  return result;
}

// The daily run's console colours, each ended with the normal colour.
std::string Painted(const char* colour, const std::string& text) { return colour + text + "\x1b[0m"; }
std::string Yellow(const std::string& text) { return Painted("\x1b[0;1;33;40m", text); }
std::string LightGreen(const std::string& text) { return Painted("\x1b[0;1;32;40m", text); }
std::string LightRed(const std::string& text) { return Painted("\x1b[0;1;31;40m", text); }
std::string LightMagenta(const std::string& text) { return Painted("\x1b[0;1;35;40m", text); }
std::string BrightWhite(const std::string& text) { return Painted("\x1b[0;1;37;40m", text); }
std::string LightCyan(const std::string& text) { return Painted("\x1b[0;1;36;40m", text); }

const std::string kCheckStep = "Check Expiration Dates & Renumbering...";
const std::string kBuildStep = "Creating News File...";

// Returns what the console shows for a step: " Done!", or the lines of what failed.
std::string Step(const std::string& step, const std::vector<std::string>& problems) {
  std::string shown = LightMagenta(step);
  if (problems.empty()) return shown + BrightWhite(" Done!") + "\n";
  shown += "\n";
  for (const std::string& problem : problems) shown += LightRed("  " + problem) + "\n";
  return shown;
}

// Returns what the console shows for a run over the one conference "General" whose own lines are middle.
std::string RunShown(const std::string& middle) {
  return "\x1b[2J\x1b[H" + Yellow("Noticor Version #3.20") + "\n\n" + LightGreen("Daily Maintenance Routines") +
         "\n\n" + LightRed("General") + "\n" + middle + "\n" + LightCyan("End of Noticor Daily Event!") + "\n";
}

// A conference of four entries under NEWS in a folder of its own: entry 1
// expired, 2 to 4 kept, and NEWS files from an earlier run.
struct FourEntries {
  FourEntries() {
    std::filesystem::create_directory(folder);
    WriteBytes(dir / "news.cfg", kHeadLines + "General\r\n" + Name("NEWS") + "\r\n" + Name("NEWS.NWS") + "\r\n" +
                                     Name("NEWSG.NWS") + "\r\n\r\n");
    WriteBytes(Name("NEWS.001"), "01-01-20\r\nentry 1\r\n");
    WriteBytes(Name("NEWSG.001"), "01-01-20\r\nG:entry 1\r\n");
    for (int n = 2; n <= 4; ++n) {
      WriteBytes(Name("NEWS.00" + std::to_string(n)), "00-00-00\r\nentry " + std::to_string(n) + "\r\n");
      WriteBytes(Name("NEWSG.00" + std::to_string(n)), "00-00-00\r\nG:entry " + std::to_string(n) + "\r\n");
    }
    WriteBytes(Name("NEWS.NWS"), kOldPlain);
    WriteBytes(Name("NEWSG.NWS"), kOldGraphics);
  }
  // Returns the path of a file in the conference's folder.
  std::string Name(const std::string& file) const { return folder + "/" + file; }
  // Returns the entries from 1 up to the first gap, plain and graphics copy of
  // each joined by "|", a link by what it points at: readable by the tests' user again first.
  std::vector<std::string> Entries() const {
    chmod(folder.c_str(), 0755);
    std::vector<std::string> entries;
    auto shown = [](const std::string& copy) {
      std::error_code error;
      if (std::filesystem::is_symlink(copy, error)) return "-> " + std::filesystem::read_symlink(copy).string();
      chmod(copy.c_str(), 0644);
      return ReadBytes(copy);
    };
    for (int n = 1; n < 10; ++n) {
      const std::string plain = shown(Name("NEWS.00" + std::to_string(n)));
      if (plain.empty()) break;
      entries.push_back(plain + "|" + shown(Name("NEWSG.00" + std::to_string(n))));
    }
    return entries;
  }

  static inline const std::string kOldPlain = "old plain\r\n";
  static inline const std::string kOldGraphics = "old graphics\r\n";
  TempDirectory dir;
  const std::string folder = dir / "news";
};

// The entries after the expiry of entry 1, the others moved down a number.
const std::vector<std::string> kRenumbered = {"00-00-00\r\nentry 2\r\n|00-00-00\r\nG:entry 2\r\n",
                                              "00-00-00\r\nentry 3\r\n|00-00-00\r\nG:entry 3\r\n",
                                              "00-00-00\r\nentry 4\r\n|00-00-00\r\nG:entry 4\r\n"};
const std::string kNewPlain = "entry 4\r\nentry 3\r\nentry 2\r\n";
const std::string kNewGraphics = "G:entry 4\r\nG:entry 3\r\nG:entry 2\r\n";

}  // namespace

// A copy that stands but cannot be opened or read is no missing one: the run
// names it and its cause in light red, keeps the entry (unexpired, counted, at
// its place in the order), leaves the old NEWS files and ends with exit code 1.
TEST(HostileFilesTest, ACopyThatCannotBeReadKeepsTheOldNewsFiles) {
  const struct {
    const char* what;
    const char* copy;  // of entry 3
    bool unreadable;   // mode 000 for the unprivileged user; else a link to a file whose reads fail with EIO
    std::vector<std::string> checkProblems, buildProblems;
  } cases[] = {
      {"plain copy of mode 000",
       "NEWS.003",
       true,
       {"Cannot read the expiration date of @/NEWS.003: Permission denied"},
       {"Cannot read @/NEWS.002: Permission denied"}},
      {"graphics copy of mode 000", "NEWSG.003", true, {}, {"Cannot read @/NEWSG.002: Permission denied"}},
      {"plain copy that fails to read",
       "NEWS.003",
       false,
       {"Cannot read the expiration date of @/NEWS.003: Input/output error"},
       {"Cannot read @/NEWS.002: Input/output error"}},
      {"graphics copy that fails to read", "NEWSG.003", false, {}, {"Cannot read @/NEWSG.002: Input/output error"}},
  };
  for (const auto& c : cases) {
    FourEntries tree;
    const std::string copy = tree.Name(c.copy);
    // Entry 3 moves down to 2 like the others, whole.
    std::vector<std::string> entries = kRenumbered;
    if (c.unreadable) {
      ASSERT_EQ(chmod(copy.c_str(), 0), 0);
    } else {
      // A file whose reads fail in every process: /proc/self/mem from its start, where nothing is mapped.
      std::filesystem::remove(copy);
      std::filesystem::create_symlink("/proc/self/mem", copy);
      const size_t bar = entries[1].find('|');
      const std::string link = "-> /proc/self/mem";
      const bool graphics = std::string(c.copy).starts_with("NEWSG");
      entries[1] = graphics ? entries[1].substr(0, bar + 1) + link : link + entries[1].substr(bar);
    }
    HandOver(tree.dir.path());
    RunSetup setup;
    setup.unprivileged = c.unreadable;
    const RunResult run = RunDailyOnTerminal(tree.dir / "news.cfg", setup);
    if (NotPossibleHere(run.status)) {
      std::cerr << c.what << ": left out, no other user to run as here\n";
      continue;
    }
    auto named = [&](std::vector<std::string> lines) {
      for (std::string& line : lines) line.replace(line.find('@'), 1, tree.folder);
      return lines;
    };
    EXPECT_EQ(run.shown, RunShown(Step(kCheckStep, named(c.checkProblems)) + Step(kBuildStep, named(c.buildProblems))))
        << c.what;
    EXPECT_EQ(DescribeStatus(run.status), "exit code 1") << c.what;
    EXPECT_EQ(ReadBytes(tree.Name("NEWS.NWS")), FourEntries::kOldPlain) << c.what;
    EXPECT_EQ(ReadBytes(tree.Name("NEWSG.NWS")), FourEntries::kOldGraphics) << c.what;
    EXPECT_EQ(tree.Entries(), entries) << c.what;
  }
}

// As on a board whose nightly event runs under a low "ulimit -n": at every
// descriptor limit the run either builds both NEWS files whole (exit code 0)
// or names "Too many open files" in light red, leaves the old NEWS files and
// ends with exit code 1; a copy it could not open never passes for a missing one.
TEST(HostileFilesTest, AtEveryDescriptorLimitTheNewsFilesAreWholeOrTheOldOnes) {
  const std::string tooMany = ": Too many open files";
  std::string failures;  // every line that named the limit, over all runs
  bool built = false;
  for (size_t descriptors = 1; descriptors <= 12 && !built; ++descriptors) {
    FourEntries tree;
    const std::vector<std::string> before = tree.Entries();
    const RunResult run = RunDailyOnTerminal(tree.dir / "news.cfg", {descriptors, false, ""});
    const std::string context = std::to_string(descriptors) + " descriptors:\n" + run.shown;
    if (run.shown.find("Noticor Version") == std::string::npos) {
      // Too few for the program to start at all.
      EXPECT_NE(DescribeStatus(run.status), "exit code 0") << context;
    } else if (DescribeStatus(run.status) == "exit code 0") {
      built = true;
      EXPECT_EQ(run.shown, RunShown(Step(kCheckStep, {}) + Step(kBuildStep, {}))) << context;
      EXPECT_EQ(ReadBytes(tree.Name("NEWS.NWS")), kNewPlain) << context;
      EXPECT_EQ(ReadBytes(tree.Name("NEWSG.NWS")), kNewGraphics) << context;
    } else {
      EXPECT_EQ(DescribeStatus(run.status), "exit code 1") << context;
      EXPECT_NE(run.shown.find(tooMany), std::string::npos) << context;
      EXPECT_EQ(ReadBytes(tree.Name("NEWS.NWS")), FourEntries::kOldPlain) << context;
      EXPECT_EQ(ReadBytes(tree.Name("NEWSG.NWS")), FourEntries::kOldGraphics) << context;
    }
    for (size_t at = run.shown.find(tooMany); at != std::string::npos; at = run.shown.find(tooMany, at + 1)) {
      const size_t start = run.shown.rfind('\n', at) + 1;
      const std::string line = run.shown.substr(start, run.shown.find('\n', at) - start);
      EXPECT_EQ(line, LightRed(line.substr(12, line.size() - 16))) << context;
      failures += line + "\n";
    }
    // The expiry and renumbering went through whole, or did not begin.
    const std::vector<std::string> entries = tree.Entries();
    if (entries != kRenumbered) {
      EXPECT_EQ(entries, before) << context;
    }
  }
  EXPECT_TRUE(built) << failures;
  // The limit was met at each copy the build reads, not only before the run began.
  for (const std::string copy : {"/news/NEWS.00", "/news/NEWSG.00"})
    EXPECT_NE(failures.find(copy), std::string::npos) << copy << " never failed to open:\n" << failures;
}

// Each line names the cause of the call that failed, in light red, and the
// run ends with exit code 1 with the entries and NEWS files as they were.
TEST(HostileFilesTest, ErrorLinesNameTheRealCause) {
  const struct {
    const char* what;
    bool readOnly;  // the folder mounted read-only; else its mode for the unprivileged user is mode
    mode_t mode;
    bool lockFile;      // the lock file stands from an earlier run
    std::string shown;  // the conference's lines
  } cases[] = {
      {"read-only file system", true, 0755, false,
       LightRed("  Cannot open lock file @/NEWS.LCK: Read-only file system") + "\n"},
      {"read-only file system, lock file there", true, 0755, true,
       Step(kCheckStep, {"Cannot write renumbering journal @/NEWS.JNL: Read-only file system"}) +
           Step(kBuildStep, {"Cannot create NEWS file @/NEWS.NWS: Read-only file system"})},
      {"folder the run may not write", false, 0555, false,
       LightRed("  Cannot open lock file @/NEWS.LCK: Permission denied") + "\n"},
      {"folder the run may not write, lock file there", false, 0555, true,
       Step(kCheckStep, {"Cannot write renumbering journal @/NEWS.JNL: Permission denied"}) +
           Step(kBuildStep, {"Cannot create NEWS file @/NEWS.NWS: Permission denied"})},
  };
  for (const auto& c : cases) {
    FourEntries tree;
    if (c.lockFile) WriteBytes(tree.Name("NEWS.LCK"), "");
    const std::vector<std::string> before = tree.Entries();
    HandOver(tree.dir.path());
    ASSERT_EQ(chmod(tree.folder.c_str(), c.mode), 0);
    RunSetup setup;
    setup.unprivileged = !c.readOnly;
    if (c.readOnly) setup.readOnly = tree.folder;
    const RunResult run = RunDailyOnTerminal(tree.dir / "news.cfg", setup);
    if (NotPossibleHere(run.status)) {
      std::cerr << c.what << ": left out, not possible here\n";
      continue;
    }
    std::string shown = c.shown;
    for (size_t at; (at = shown.find('@')) != std::string::npos;) shown.replace(at, 1, tree.folder);
    EXPECT_EQ(run.shown, RunShown(shown)) << c.what;
    EXPECT_EQ(DescribeStatus(run.status), "exit code 1") << c.what;
    EXPECT_EQ(tree.Entries(), before) << c.what;
    EXPECT_EQ(ReadBytes(tree.Name("NEWS.NWS")), FourEntries::kOldPlain) << c.what;
    EXPECT_EQ(ReadBytes(tree.Name("NEWSG.NWS")), FourEntries::kOldGraphics) << c.what;
  }
}

// A folder the run may search but not list: each name is still found as it
// is written, and the conference is maintained as usual.
TEST(HostileFilesTest, AFolderThatCannotBeListedKeepsItsEntries) {
  FourEntries tree;
  HandOver(tree.dir.path());
  ASSERT_EQ(chmod(tree.folder.c_str(), 0300), 0);
  RunSetup setup;
  setup.unprivileged = true;
  const RunResult run = RunDailyOnTerminal(tree.dir / "news.cfg", setup);
  if (NotPossibleHere(run.status)) GTEST_SKIP() << "no other user to run as here";
  EXPECT_EQ(run.shown, RunShown(Step(kCheckStep, {}) + Step(kBuildStep, {})));
  EXPECT_EQ(DescribeStatus(run.status), "exit code 0");
  EXPECT_EQ(tree.Entries(), kRenumbered);
  EXPECT_EQ(ReadBytes(tree.Name("NEWS.NWS")), kNewPlain);
  EXPECT_EQ(ReadBytes(tree.Name("NEWSG.NWS")), kNewGraphics);
}
