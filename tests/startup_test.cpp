#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/news_state.h"
#include "door/host/host_state.h"
#include "door/session/program_end.h"
#include "tests/menu_fixture.h"
#include "tests/test_support.h"

namespace {

// Runs the program with the given argument text and returns what it prints on stdout.
std::string RunProgram(const std::string& arguments, int& status) {
  std::string command = std::string(NOTICOR_BINARY) + " " + arguments + " </dev/null 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  status = pclose(pipe);
  return output;
}

}  // namespace

TEST(StartupTest, UsageTextIsExact) {
  const std::string expected =
      "\n"
      "Noticor (3.20)\n"
      "\n"
      "  To run the daily maintenance, type the following:\n"
      "          'NOTICOR.EXE /DAILY:NOTICOR.CFG'\n"
      "\n"
      "  To run the actual Noticor program, you should do:\n"
      "          'NOTICOR.EXE NOTICOR.CFG'\n"
      "\n"
      "** 'NOTICOR.CFG' stands for any configuration filename **\n"
      "\n";
  EXPECT_EQ(UsageText(), expected);
  int status = -1;
  EXPECT_EQ(RunProgram("", status), expected);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(RunProgram("'   '", status), expected);  // blanks alone are no argument
  for (const char* option : {"--help", "-h"}) {
    EXPECT_EQ(RunProgram(option, status), expected) << option;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << option;
  }
}

TEST(StartupTest, VersionOptionPrintsTheVersionLine) {
  int status = -1;
  EXPECT_EQ(RunProgram("--version", status), "Noticor 3.20\n");
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StartupTest, TheCharsetOptionOrTheEnvironmentNamesTheCallersCharacterSet) {
  const struct {
    std::vector<std::string> words;
    const char* environment;
    CallerCharset charset;
    std::string problem;
  } cases[] = {
      {{"news.cfg"}, nullptr, CallerCharset::Cp437, ""},
      {{"--charset", "utf8", "news.cfg"}, nullptr, CallerCharset::Utf8, ""},
      {{"--charset", "UTF-8", "news.cfg", "1"}, nullptr, CallerCharset::Utf8, ""},
      {{"news.cfg"}, "utf8", CallerCharset::Utf8, ""},
      {{"news.cfg"}, "", CallerCharset::Cp437, ""},
      {{"--charset", "cp437", "news.cfg"}, "utf8", CallerCharset::Cp437, ""},  // the option wins
      {{"--charset", "cp437", "news.cfg"}, "ebcdic", CallerCharset::Cp437, ""},
      {{"--stdio", "--charset", "utf8", "news.cfg"}, nullptr, CallerCharset::Utf8, ""},
      {{"--connect", "bbs:2323", "--directory", "/srv/door", "--charset", "utf8", "news.cfg"},
       nullptr,
       CallerCharset::Utf8,
       ""},
      // After the configuration's name the words are the host's.
      {{"news.cfg", "--charset", "utf8"}, nullptr, CallerCharset::Cp437, ""},
      {{"--charset", "latin1", "news.cfg"},
       nullptr,
       CallerCharset::Cp437,
       "--charset wants cp437 or utf8, not \"latin1\""},
      {{"news.cfg"}, "UTF16", CallerCharset::Cp437, "NOTICOR_CHARSET must be cp437 or utf8, not \"UTF16\""},
  };
  for (const auto& c : cases) {
    const CommandLine line = ReadCommandLine(c.words);
    std::string problem = line.problem;
    CallerCharset charset = CallerCharset::Utf8;
    if (problem.empty()) problem = ChooseCallerCharset(line.charset, c.environment, charset);
    EXPECT_EQ(problem, c.problem) << c.words[0];
    if (!c.problem.empty()) continue;
    EXPECT_EQ(charset, c.charset) << c.words[0];
  }
  // A name that is no character set ends the start with its line on standard error and exit 1.
  int status = 0;
  const std::string command = std::string(NOTICOR_BINARY) + " --charset koi8 news.cfg 2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  const size_t got = fread(line, 1, sizeof line - 1, pipe);
  status = pclose(pipe);
  EXPECT_EQ(std::string(line, got), "noticor: --charset wants cp437 or utf8, not \"koi8\"\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

namespace {

class InteractiveRunTest : public ProgramFixture {};

// The command line of an interactive run of the configuration name.
CommandLine RunOf(const std::string& name) {
  CommandLine line;
  line.run = ProgramRun::Interactive;
  line.configurationName = name;
  return line;
}

TEST_F(InteractiveRunTest, AMissingConfigurationIsShownLocallyForFiveSeconds) {
  TempDirectory directory;
  const std::string name = directory / "missing.cfg";
  int32_t before = SecondsNow();
  EXPECT_THROW(InteractiveRun(RunOf(name)), ProgramEnd);
  EXPECT_EQ(SecondsNow() - before, 5);
  EXPECT_EQ(ScreenLine(1).find("Could Not Read " + name), 0u);
  EXPECT_EQ(CallerReceived(), "");
}

TEST_F(InteractiveRunTest, TheConfigurationReachesTheDoorAndTheScreensInOrder) {
  TempDirectory directory;
  const std::string name = directory / "local.cfg";
  WriteBytes(name, directory.path() + "\r\nTHE BOARD\r\n2\r\nx\r\nRED\r\nPINK\r\nRED\r\nRED\r\nRED\r\n1\r\nx\r\n" +
                       "General\r\n/p/GEN\r\n/p/NEWS\r\n/p/NEWSG\r\n\r\n");
  // The title screen's pause, then "Q" at the conference menu.
  SysopAnswers({" ", "q\r"});
  EXPECT_THROW(InteractiveRun(RunOf(name)), ProgramEnd);
  EXPECT_EQ(AnswersLeft(), 0u);
  EXPECT_EQ(hostState.lines.bbsName, "THE BOARD");
  EXPECT_EQ(hostState.lines.hostType, HostType::Local);
  EXPECT_EQ(news.settings.ConferenceCount(), 1);
  EXPECT_EQ(news.settings.Colour(1), "\x1b[31;1m");  // mapped to its code
  // The conference menu clears the screen after the colours are mapped (the
  // colour error goes with it), lists the table, and "Q" takes the door exit.
  EXPECT_EQ(ScreenLine(1), " (#)  Conference Name");
  EXPECT_EQ(ScreenLine(3), "  1   GENERAL");
  EXPECT_NE(ConversationText().find("(60 min left) (#), (Q)uit, Noticor Command? Q"), std::string::npos);
  EXPECT_EQ(ConversationText().find("Color --> PINK"), std::string::npos);
  EXPECT_NE(ConversationText().find("Returning to THE BOARD."), std::string::npos);
  EXPECT_EQ(CallerReceived(), "");  // local mode: nothing goes to the port
}

// The CR LF sample after one sed edit left lines 1-3 ending in LF alone: the door still finds its host lines.
TEST_F(InteractiveRunTest, HostLinesEndingInLineFeedsBeforeCrLfLinesReachTheDoor) {
  TempDirectory directory;
  const std::string name = directory / "local.cfg";
  WriteBytes(name, directory.path() + "\nTHE BOARD\n2\nx\r\nRED\r\nRED\r\nRED\r\nRED\r\nRED\r\n1\r\nx\r\n" +
                       "General\r\n/p/GEN\r\n/p/NEWS\r\n/p/NEWSG\r\n\r\n");
  SysopAnswers({" ", "q\r"});
  EXPECT_THROW(InteractiveRun(RunOf(name)), ProgramEnd);
  EXPECT_EQ(AnswersLeft(), 0u);
  EXPECT_EQ(hostState.lines.hostDirectory, directory.path());
  EXPECT_EQ(hostState.lines.hostType, HostType::Local);
  EXPECT_EQ(news.settings.ConferenceCount(), 1);
  EXPECT_EQ(ScreenLine(3), "  1   GENERAL");
  EXPECT_NE(ConversationText().find("Returning to THE BOARD."), std::string::npos);
}

}  // namespace
