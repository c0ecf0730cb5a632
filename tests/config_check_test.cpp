/*
 * Tests the check that looks a configuration file over and returns one line per problem, led by
 * the file's name and a line number. The fixture lays out a board in a temporary folder; a test
 * takes the lines that have no problem, changes some by index, writes them and compares what the
 * check returns. Other tests go through the program's own start routine with standard output
 * captured, and compare exit code and printed text. What a test puts on disk stays until it ends,
 * so a test with several cases has to put the board back between them.
 */
#include "app/config_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/news_state.h"
#include "app/startup.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "tests/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Returns text with every "%" replaced by folder.
std::string In(const std::string& folder, const std::string& text) {
  std::string out;
  // The single character is made a string because both branches of the conditional need one type.
  for (char c : text) out += c == '%' ? folder : std::string(1, c);
  return out;
}

// Returns the names of everything in folder, sorted.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator gives names in no particular order, hence the sort below; it does not go into
  // subfolders.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A board in a temporary folder: GAP's files, an entry folder and a
// configuration of two conferences that has no problem; "%" in its lines stands for the folder.
class ConfigCheckTest : public ::testing::Test {
 protected:
  // Runs before each test and is also called between the cases of one test. Folders that already
  // stand do no harm, as the result of mkdir is not looked at, and both host files are written
  // anew, so a door.sys that a case removed comes back.
  void SetUp() override {
    mkdir((dir / "gap").c_str(), 0755);
    mkdir((dir / "news").c_str(), 0755);
    WriteBytes(dir / "gap/GAPBBS.CNF", std::string(258, ' '));
    WriteBytes(dir / "gap/door.sys", "COM1:\r\n");
  }

  // Returns the lines of the configuration that has no problem.
  static Lines CleanLines() {
    return {"%/gap",        "MY BOARD", "0",     "unused",     "GREEN",        "RED",           "YELLOW",
            "WHITE",        "CYAN",     "1",     "unused",     "General",      "%/news/GEN",    "%/news/NEWS",
            "%/news/NEWSG", "",         "Local", "%/news/LOC", "%/news/LNEWS", "%/news/LNEWSG", "secret"};
  }

  // Writes lines (each ending in CR LF) as the configuration; returns its name.
  std::string Write(const Lines& lines) const {
    std::string bytes;
    // The "%" is replaced here, so tests can change lines without knowing the temporary folder's
    // path.
    for (const std::string& line : lines) bytes += In(dir.path(), line) + "\r\n";
    WriteBytes(Name(), bytes);
    return Name();
  }

  std::string Name() const { return dir / "noticor.cfg"; }

  // Returns the problems the check finds in the file as it stands.
  Lines Problems() const {
    // Reads the file first, as the check works on the parsed configuration as well as on the
    // file's name. The false asks for the interactive reading, not the daily run's.
    Configuration configuration;
    EXPECT_TRUE(ReadConfiguration(Name(), false, configuration));
    return ConfigurationProblems(Name(), configuration);
  }

  // Runs the program with arguments; returns its exit code and sets printed to what it wrote on standard output.
  static int RunProgram(const Lines& arguments, std::string& printed) {
    // The captured output goes to a folder of its own, so that it never appears among the board's
    // files.
    TempDirectory out;
    // Standard output is swapped at the descriptor, and the copy kept here is the only way back to
    // the real one.
    const int saved = dup(STDOUT_FILENO);
    const int file = open((out / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDOUT_FILENO);
    // Descriptor 1 now refers to the file too, so this one is no longer needed.
    close(file);
    const int code = ProgramStart(arguments);
    // Put back before anything else happens, so that the test's own messages do not end up in the
    // file.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    printed = ReadBytes(out / "stdout");
    return code;
  }

  // Google Test makes a new fixture object for each test, so each test has its own folder.
  TempDirectory dir;
};

// Runs a table of single changes to the clean configuration. Comparing the whole list of problems,
// not just searching it, also shows that a change causes no second line.
TEST_F(ConfigCheckTest, EachProblemIsOneExactLine) {
  // A change to the clean configuration, and the line the check then prints ("" for none).
  const struct {
    const char* what;
    // Gets the folder as well as the lines, because some cases need a file added to or removed
    // from the board.
    std::function<void(Lines&, const TempDirectory&)> change;
    // Begins after the file's name, which is put in front when the case runs; "%" stands for the
    // folder here too.
    std::string expected;
  } cases[] = {
      {"entry folder missing", [](Lines& l, const TempDirectory&) { l[17] = "%/gone/LOC"; },
       ":18: conference 2 (Local): entry folder %/gone does not exist"},
      {"entry folder a file",
       [](Lines& l, const TempDirectory& d) {
         // A plain file takes the place of the folder part of the prefix, so the path exists but
         // cannot hold entries.
         WriteBytes(d / "plain", "");
         l[17] = "%/plain/LOC";
       },
       ":18: conference 2 (Local): entry folder %/plain is not a folder"},
      {"entry prefix empty", [](Lines& l, const TempDirectory&) { l[17] = "   "; },
       ":18: conference 2 (Local): entry prefix is empty"},
      {"NEWS file another conference's", [](Lines& l, const TempDirectory&) { l[18] = "%/news/NEWSG"; },
       ":19: conference 2 (Local): plain NEWS file %/news/NEWSG is also the graphics NEWS file of conference 1 "
       "(General)"},
      {"NEWS file the conference's other", [](Lines& l, const TempDirectory&) { l[19] = "%/news/LNEWS"; },
       ":20: conference 2 (Local): graphics NEWS file %/news/LNEWS is also the plain NEWS file"},
      {"NEWS file another's in another case",
       [](Lines& l, const TempDirectory& d) {
         WriteBytes(d / "news/NEWS", "");  // names are matched case-insensitively once the file stands
         l[18] = "%/NEWS/news";
       },
       ":19: conference 2 (Local): plain NEWS file %/NEWS/news is also the plain NEWS file of conference 1 (General)"},
      {"NEWS file an entry copy", [](Lines& l, const TempDirectory&) { l[18] = "%/news/genG.001"; },
       ":19: conference 2 (Local): plain NEWS file %/news/genG.001 is an entry file of General"},
      {"NEWS file the configuration", [](Lines& l, const TempDirectory&) { l[19] = "%/noticor.cfg"; },
       ":20: conference 2 (Local): graphics NEWS file %/noticor.cfg is the configuration file"},
      {"NEWS folder missing", [](Lines& l, const TempDirectory&) { l[13] = "%/web/NEWS"; },
       ":14: conference 1 (General): plain NEWS file %/web/NEWS: its folder %/web does not exist"},
      {"drop file missing", [](Lines&, const TempDirectory& d) { RemoveFile(d / "gap/door.sys"); },
       ":1: drop file DOOR.SYS for a GAP host (line 3) is missing from %/gap"},
      {"PCBoard's files missing",
       [](Lines& l, const TempDirectory& d) {
         // Type 1 makes the check look for PCBoard's files instead of GAP's. PCBOARD.SYS is put
         // there so that the one line expected is about PCBOARD.DAT.
         l[2] = "1";
         WriteBytes(d / "gap/PCBOARD.SYS", "");
       },
       ":1: host configuration file PCBOARD.DAT for a PCBoard host (line 3) is missing from %/gap"},
      {"DOOR32.SYS missing", [](Lines& l, const TempDirectory&) { l[2] = "3"; },
       ":1: drop file DOOR32.SYS for a DOOR32.SYS host (line 3) is missing from %/gap"},
      {"host directory missing", [](Lines& l, const TempDirectory&) { l[0] = "%/nohost"; },
       ":1: host directory %/nohost does not exist"},
      {"local mode needs no host files",
       [](Lines& l, const TempDirectory&) {
         // The same missing directory is a problem in the case above; with type 2 it is not
         // reported.
         l[0] = "%/nohost";
         l[2] = "2";
       },
       ""},
      {"unknown colour", [](Lines& l, const TempDirectory&) { l[5] = " pink "; },
       ":6: unknown colour \"PINK\" (RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE or an ESC [ sequence)"},
      {"empty colour", [](Lines& l, const TempDirectory&) { l[8] = ""; },
       ":9: unknown colour \"\" (RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE or an ESC [ sequence)"},
      {"colour sequence", [](Lines& l, const TempDirectory&) { l[8] = "\x1b[0;1;33m"; }, ""},
      {"default style 3", [](Lines& l, const TempDirectory&) { l[9] = "3"; },
       ":10: default style \"3\" is neither 1 nor 2 (style 1 is offered)"},
      {"default style 1.6", [](Lines& l, const TempDirectory&) { l[9] = "1.6"; },
       ":10: default style \"1.6\" is neither 1 nor 2 (style 2 is offered)"},
      {"default style with blanks", [](Lines& l, const TempDirectory&) { l[9] = " 2 "; }, ""},
      {"password with a blank at its end", [](Lines& l, const TempDirectory&) { l[20] = "secret "; },
       ":21: conference 2 (Local): password begins or ends with a blank"},
      {"password with a blank at its start", [](Lines& l, const TempDirectory&) { l[20] = " secret"; },
       ":21: conference 2 (Local): password begins or ends with a blank"},
      {"password of blanks is none", [](Lines& l, const TempDirectory&) { l[20] = "   "; }, ""},
      {"two conferences on one prefix", [](Lines& l, const TempDirectory&) { l[17] = "%/news/gen"; },
       ":18: conference 2 (Local): shares its entry prefix %/news/gen with conference 1 (General)"},
      {"one prefix through another path", [](Lines& l, const TempDirectory&) { l[17] = "%/gap/../news/GEN"; },
       ":18: conference 2 (Local): shares its entry prefix %/gap/../news/GEN with conference 1 (General)"},
      {"record cut short",
       [](Lines& l, const TempDirectory&) {
         l.insert(l.end(), {"Cut", "%/news/CUT"});
       },
       ":22: incomplete conference record dropped: Cut"},
      {"more than 99 records",
       [](Lines& l, const TempDirectory&) {
         for (int n = 3; n <= 100; ++n) {
           // The number keeps prefixes and NEWS files distinct, as shared ones would add problem
           // lines of their own.
           const std::string tag = std::to_string(n);
           l.insert(l.end(), {"C" + tag, "%/news/C" + tag, "%/news/N" + tag, "%/news/G" + tag, ""});
         }
       },
       ":507: 1 conference record after the 99th left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines lines = CleanLines();
    c.change(lines, dir);
    Write(lines);
    // An empty expectation means no lines at all, not one empty line.
    const Lines expected = c.expected.empty() ? Lines{} : Lines{Name() + In(dir.path(), c.expected)};
    EXPECT_EQ(Problems(), expected);
    // Each case starts from the same board.
    SetUp();
    // SetUp only puts things back, so files that cases added are removed here by name. A new case
    // that adds another file needs a line here, or later cases will see it.
    RemoveFile(dir / "news/NEWS");
    RemoveFile(dir / "plain");
    RemoveFile(dir / "gap/PCBOARD.SYS");
  }
}

TEST_F(ConfigCheckTest, MixedLineEndsAreOneProblemAtTheFirstLineThatDiffers) {
  // The CR LF sample with lines 1-3 saved again with LF alone, as one sed edit leaves it.
  std::string bytes;
  const Lines lines = CleanLines();
  for (size_t i = 0; i < lines.size(); ++i) bytes += In(dir.path(), lines[i]) + (i < 3 ? "\n" : "\r\n");
  WriteBytes(Name(), bytes);
  EXPECT_EQ(Problems(), Lines{Name() + ":4: mixed line ends: line 1 ends in LF, line 4 in CR LF"});
  // One kind throughout is fine, whichever it is.
  for (const char* end : {"\n", "\r"}) {
    bytes.clear();
    for (const std::string& line : lines) bytes += In(dir.path(), line) + end;
    WriteBytes(Name(), bytes);
    // PrintToString shows the line end as an escape, so a failure tells which of the two it was.
    EXPECT_EQ(Problems(), Lines{}) << testing::PrintToString(end);
  }
}

TEST_F(ConfigCheckTest, AnUnwritableEntryFolderIsOneLine) {
  // Mode 0555 lets the folder be entered and listed but not written.
  mkdir((dir / "locked").c_str(), 0555);
  // The user the child turns into below has to get through the temporary folder to reach the file
  // and the entry folders.
  chmod(dir.path().c_str(), 0755);
  // Conference 2 keeps its entries here. The folder has to be writable for the other user, or the
  // check would have more to report than the one line expected.
  chmod((dir / "news").c_str(), 0777);
  Lines lines = CleanLines();
  lines[12] = "%/locked/GEN";
  Write(lines);
  const Lines expected = {Name() + ":13: conference 1 (General): entry folder " + dir.path() +
                          "/locked cannot be written"};
  // For an ordinary user the mode alone keeps the process out, so the check can run right here.
  if (geteuid() != 0) {
    EXPECT_EQ(Problems(), expected);
    return;
  }
  // Every folder can be written by root: the check runs as a user the folder keeps out.
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once the user is no longer root, setgid would be refused.
    const bool asNobody = setgid(65534) == 0 && setuid(65534) == 0;
    Configuration configuration;
    // Problems() is not used here, since a failed expectation in the child would not be recorded
    // in the parent; the exit code carries the result.
    const bool read = ReadConfiguration(Name(), false, configuration);
    // _exit leaves without exit handlers or flushing output buffers copied from the parent, so the
    // child does not repeat the test program's own output.
    _exit(asNobody && read && ConfigurationProblems(Name(), configuration) == expected ? 0 : 1);
  }
  // The start value does not read as a normal exit, so the test cannot pass unless waitpid fills
  // in a real status.
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the check, run as nobody, did not print " << expected[0];
}

TEST_F(ConfigCheckTest, EveryProblemIsPrintedInLineOrder) {
  // The changes are made in the order 18, 10, 5, 21, while the lines are expected as 5, 10, 18,
  // 21: the order comes from the file, not from the kind of problem.
  Lines lines = CleanLines();
  lines[17] = "%/news/GEN";
  lines[9] = "9";
  lines[4] = "PINK";
  lines[20] = " x";
  Write(lines);
  const std::string name = Name();
  EXPECT_EQ(Problems(), (Lines{name + ":5: unknown colour \"PINK\" (RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE or "
                                      "an ESC [ sequence)",
                               name + ":10: default style \"9\" is neither 1 nor 2 (style 1 is offered)",
                               name + ":18: conference 2 (Local): shares its entry prefix " + dir.path() +
                                   "/news/GEN with conference 1 (General)",
                               name + ":21: conference 2 (Local): password begins or ends with a blank"}));
}

// Covers both exit codes: 0 with one line saying that the file is fine, 1 for problems, for a file
// that cannot be read and for a missing file name.
TEST_F(ConfigCheckTest, TheProgramExitsOneWithProblemsAndZeroWhenFine) {
  std::string printed;
  Write(CleanLines());
  EXPECT_EQ(RunProgram({"--check", Name()}, printed), 0);
  EXPECT_EQ(printed, Name() + ": configuration is fine (2 conferences)\n");

  Lines lines = CleanLines();
  // Written in small letters but reported as PINK, because colour lines are upper-cased when read.
  lines[5] = "pink";
  lines[9] = "0";
  Write(lines);
  EXPECT_EQ(RunProgram({"--check", Name()}, printed), 1);
  EXPECT_EQ(printed, Name() +
                         ":6: unknown colour \"PINK\" (RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE or an ESC [ "
                         "sequence)\n" +
                         Name() + ":10: default style \"0\" is neither 1 nor 2 (style 1 is offered)\n");

  EXPECT_EQ(RunProgram({"--check", dir / "missing.cfg"}, printed), 1);
  EXPECT_EQ(printed, dir / "missing.cfg" + ": cannot be read: no such file\n");
  EXPECT_EQ(RunProgram({"--check"}, printed), 1);
  EXPECT_EQ(printed, "noticor --check: name the configuration file\n");

  // Relative names from the directory the door is given, as the board starts it.
  Write(CleanLines());
  // Kept because the run with --directory can leave the process in the board's folder, and later
  // tests should start from where they were.
  const std::string started = std::filesystem::current_path();
  EXPECT_EQ(RunProgram({"--directory", dir.path(), "--check", "noticor.cfg"}, printed), 0);
  // Comes before the last comparison, so the directory is restored whatever that shows.
  std::filesystem::current_path(started);
  EXPECT_EQ(printed, "noticor.cfg: configuration is fine (2 conferences)\n");
}

TEST_F(ConfigCheckTest, TheCheckWritesNothing) {
  Lines lines = CleanLines();
  // Entry copies are matched without regard to case, so genG.001 counts as a graphics copy under
  // General's prefix GEN.
  lines[13] = "%/news/genG.001";  // a NEWS name the check refuses, as a build would
  Write(lines);
  std::string printed;
  EXPECT_EQ(RunProgram({"--check", Name()}, printed), 1);
  // No lock, journal, temporary or NEWS file is left behind: the folders hold what the board put there.
  EXPECT_EQ(FilesIn(dir / "news"), Lines{});
  // Capital letters sort before small ones, so GAPBBS.CNF comes first.
  EXPECT_EQ(FilesIn(dir / "gap"), (Lines{"GAPBBS.CNF", "door.sys"}));
}

}  // namespace
