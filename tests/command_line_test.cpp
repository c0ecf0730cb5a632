/*
 * Table-driven tests for how the program's arguments become a run. CommandTail joins the arguments
 * into one string, ChooseRun turns such a string into a ProgramRun and a name, and ReadCommandLine
 * takes the argument list and returns a CommandLine whose problem is empty when the line is
 * accepted. Expected texts are compared whole, problem messages included, so a reworded message
 * fails here. One group of cases runs against a board directory with real files, because there the
 * word after the configuration is taken as a drop file or ignored.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/test_support.h"

TEST(CommandLineTest, CommandTailJoinsArgumentsAndDropsLeadingBlanks) {
  EXPECT_EQ(CommandTail({}), "");
  EXPECT_EQ(CommandTail({"noticor.cfg"}), "noticor.cfg");
  // Arguments are joined with one blank, so a name given apart from its switch arrives with a
  // blank after the colon. ChooseRun has to trim it, as the "/DAILY:  name  " case below checks.
  EXPECT_EQ(CommandTail({"/DAILY:", "news.cfg"}), "/DAILY: news.cfg");
  EXPECT_EQ(CommandTail({"  x.cfg  "}), "x.cfg  ");  // trailing blanks stay
  // A carriage return ends the tail, and what follows it is dropped.
  EXPECT_EQ(CommandTail({"a.cfg\rjunk"}), "a.cfg");
}

// The nightly switch is matched in any case but needs its colon: "/DAILY" and "/DAILYX:a" are
// taken as configuration names. The options with dashes are matched in their exact case. Names
// after a switch lose the blanks around them, while an interactive tail is handed on untouched,
// trailing blank included.
TEST(CommandLineTest, TheTailChoosesTheRun) {
  const struct {
    const char* tail;
    ProgramRun run;
    // The expected value of ChooseRun's second argument, which it fills in.
    const char* name;
  } cases[] = {
      {"", ProgramRun::Usage, ""},
      {"/DAILY:news.cfg", ProgramRun::Daily, "news.cfg"},
      {"/daily:News.cfg", ProgramRun::Daily, "News.cfg"},  // the switch in any case; the name as typed
      {"/DAILY:  name  ", ProgramRun::Daily, "name"},
      {"/DAILY:", ProgramRun::Daily, ""},
      {"/DAILY", ProgramRun::Interactive, "/DAILY"},
      {"/DAILYX:a", ProgramRun::Interactive, "/DAILYX:a"},
      {"Noticor.Cfg ", ProgramRun::Interactive, "Noticor.Cfg "},
      {"--help", ProgramRun::Usage, ""},
      {"-h", ProgramRun::Usage, ""},
      {"--version", ProgramRun::Version, ""},
      // The options count only as the whole tail; anything else names a configuration.
      {"--help x.cfg", ProgramRun::Interactive, "--help x.cfg"},
      {"-H", ProgramRun::Interactive, "-H"},
      {"--VERSION", ProgramRun::Interactive, "--VERSION"},
      {"--version ", ProgramRun::Interactive, "--version "},
      {"--check noticor.cfg", ProgramRun::Check, "noticor.cfg"},
      {"--check  My Board.cfg ", ProgramRun::Check, "My Board.cfg"},
      {"--check", ProgramRun::Check, ""},
      {"--checked.cfg", ProgramRun::Interactive, "--checked.cfg"},
      {"--CHECK x.cfg", ProgramRun::Interactive, "--CHECK x.cfg"},
  };
  for (const auto& c : cases) {
    // Starts as text no case expects, so the runs without a name pass only if ChooseRun clears the
    // string itself.
    std::string name = "stale";
    EXPECT_EQ(ChooseRun(c.tail, name), c.run) << c.tail;
    EXPECT_EQ(name, c.name) << c.tail;
  }
}

namespace {

// A board's directory: the configuration, a node folder holding the drop
// file, and a file and a folder whose names have blanks in them.
class CommandLineWordsTest : public ::testing::Test {
 protected:
  // The files hold a single byte, so the tests that use them rest on names and existence, not on
  // what a configuration or drop file says.
  void SetUp() override {
    WriteBytes(board / "noticor.cfg", "x");
    WriteBytes(board / "my news.cfg", "x");
    // Made before the drop file that goes inside it; the mode gives access to the owner alone.
    mkdir((board / "node1").c_str(), 0700);
    WriteBytes(board / "node1/DOOR32.SYS", "x");
  }
  // GoogleTest builds a new fixture object for each test, so every test gets its own directory.
  TempDirectory board;
};

}  // namespace

TEST_F(CommandLineWordsTest, TheWordsAfterTheConfigurationNameTheDropFileOrAreIgnored) {
  const struct {
    std::vector<std::string> arguments;
    // Both are expected as typed: "NODE1" finds the folder node1 but stays "NODE1", and neither is
    // joined with the directory.
    std::string configuration, drop;
  } cases[] = {
      {{"noticor.cfg"}, "noticor.cfg", ""},
      // A host's node and socket numbers.
      {{"noticor.cfg", "1", "4"}, "noticor.cfg", ""},
      // The drop file, its folder (in any case), then the host's words.
      {{"noticor.cfg", "node1/door32.sys", "1", "4"}, "noticor.cfg", "node1/door32.sys"},
      {{"noticor.cfg", "NODE1", "7"}, "noticor.cfg", "NODE1"},
      // Only the word right after the configuration may name it.
      {{"noticor.cfg", "1", "node1"}, "noticor.cfg", ""},
      // A missing configuration is still the first word: its start-up error names it.
      {{"missing.cfg", "node1", "1"}, "missing.cfg", "node1"},
      // A name with blanks, in one argument or in several, as before.
      {{"my news.cfg"}, "my news.cfg", ""},
      {{"my", "news.cfg"}, "my news.cfg", ""},
  };
  for (const auto& c : cases) {
    // The names in the table are relative, so the board's directory goes along with them. It must
    // stand first, since options after the configuration are taken as a host's words.
    std::vector<std::string> arguments = {"--directory", board.path()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = ReadCommandLine(arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    // Checked first: a refused line explains why the fields below it differ.
    EXPECT_EQ(line.problem, "") << shown;
    EXPECT_EQ(line.run, ProgramRun::Interactive) << shown;
    EXPECT_EQ(line.configurationName, c.configuration) << shown;
    EXPECT_EQ(line.dropPath, c.drop) << shown;
    EXPECT_EQ(line.directory, board.path()) << shown;
  }
}

// Each row lists all the fields it expects, the empty ones too, so an option that spills into
// another field is caught. An option not given leaves its string empty, and without --stdio or
// --connect the line is FromHost.
TEST(CommandLineTest, TheOptionsChooseTheCallersLineAndTheCharacterSet) {
  const struct {
    std::vector<std::string> arguments;
    ProgramRun run;
    CallerLine callerLine;
    const char* configurationName;
    const char* charset;
    // Host and port stay together in one string, as typed.
    const char* connectAddress;
    const char* directory;
  } cases[] = {
      {{"--stdio", "--charset", "utf8", "noticor.cfg"},
       ProgramRun::Interactive,
       CallerLine::StandardIo,
       "noticor.cfg",
       "utf8",
       "",
       ""},
      {{"--connect", "127.0.0.1:2323", "noticor.cfg", "3"},
       ProgramRun::Interactive,
       CallerLine::ConnectBack,
       "noticor.cfg",
       "",
       "127.0.0.1:2323",
       ""},
      {{"noticor.cfg"}, ProgramRun::Interactive, CallerLine::FromHost, "noticor.cfg", "", "", ""},
      // The nightly run takes the directory too.
      {{"--directory", "/bbs", "/DAILY:noticor.cfg"},
       ProgramRun::Daily,
       CallerLine::FromHost,
       "noticor.cfg",
       "",
       "",
       "/bbs"},
      // The check too, and it names the configuration as the nightly run does.
      {{"--directory", "/bbs", "--check", "noticor.cfg"},
       ProgramRun::Check,
       CallerLine::FromHost,
       "noticor.cfg",
       "",
       "",
       "/bbs"},
      {{"--check", "noticor.cfg"}, ProgramRun::Check, CallerLine::FromHost, "noticor.cfg", "", "", ""},
      // Options come before the configuration: after it they are a host's words.
      {{"noticor.cfg", "--stdio"}, ProgramRun::Interactive, CallerLine::FromHost, "noticor.cfg", "", "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ReadCommandLine(c.arguments);
    // The remainder keeps the second index in range: with one argument, 1 % 1 is 0 and the first
    // word is shown twice; with two or more it is 1. A row with no arguments at all would divide
    // by zero.
    const std::string label = c.arguments[0] + " " + c.arguments[1 % c.arguments.size()];
    EXPECT_EQ(line.problem, "") << label;
    EXPECT_EQ(line.run, c.run) << label;
    EXPECT_EQ(line.callerLine, c.callerLine) << label;
    EXPECT_EQ(line.configurationName, c.configurationName) << label;
    EXPECT_EQ(line.charset, c.charset) << label;
    EXPECT_EQ(line.connectAddress, c.connectAddress) << label;
    EXPECT_EQ(line.directory, c.directory) << label;
  }
}

// Each row has one mistake and the exact message for it. "--help" is refused after "--stdio"
// because it counts only as the whole line. The last two rows show that the caller's options are
// refused for the runs without a caller, each with its own wording.
TEST(CommandLineTest, AWrongLineSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* problem;
  } cases[] = {
      {{"--stdoi", "noticor.cfg"}, "unknown option --stdoi"},
      {{"--stdio", "--help"}, "unknown option --help"},
      {{"--connect"}, "--connect wants a value"},
      {{"--connect", "localhost", "noticor.cfg"}, "--connect wants HOST:PORT, not \"localhost\""},
      {{"--connect", "host:0", "noticor.cfg"}, "--connect wants HOST:PORT, not \"host:0\""},
      {{"--stdio", "--connect", "host:23", "noticor.cfg"},
       "--stdio and --connect name two ways to the caller; give one"},
      {{"--charset", "latin1", "noticor.cfg"}, "--charset wants cp437 or utf8, not \"latin1\""},
      {{"--directory", "", "noticor.cfg"}, "--directory wants a directory"},
      {{"--stdio"}, "a configuration file is needed after the options"},
      {{"--stdio", "/DAILY:noticor.cfg"},
       "the nightly run has no caller: --stdio, --connect and --charset are for a caller's run"},
      {{"--charset", "utf8", "--check", "noticor.cfg"},
       "the check has no caller: --stdio, --connect and --charset are for a caller's run"},
  };
  // Only the problem is compared; what the other fields hold after a refused line is left open.
  for (const auto& c : cases)
    EXPECT_EQ(ReadCommandLine(c.arguments).problem, c.problem) << ::testing::PrintToString(c.arguments);
}

// The port is digits only, from 1 to 65535: 65535 passes, 65536 and "2x" fail. The host may not be
// empty. A host that has colons itself needs brackets, so "[::1]:65535" passes and "::1:23" fails,
// as does an empty pair of brackets.
TEST(CommandLineTest, AConnectAddressIsAHostAndAPort) {
  const struct {
    const char* address;
    bool valid;
  } cases[] = {
      {"127.0.0.1:2323", true}, {"bbs.example.org:23", true},
      {"[::1]:65535", true},    {"host:1", true},
      {"host:65536", false},    {"host:", false},
      {":23", false},           {"::1:23", false},
      {"[]:23", false},         {"host:2x", false},
      {"host", false},          {"host:-1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsConnectAddress(c.address), c.valid) << c.address;
}
