#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "app/news_state.h"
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

TEST(StartupTest, CommandTailJoinsArgumentsAndDropsLeadingBlanks) {
  EXPECT_EQ(CommandTail({}), "");
  EXPECT_EQ(CommandTail({"noticor.cfg"}), "noticor.cfg");
  EXPECT_EQ(CommandTail({"/DAILY:", "news.cfg"}), "/DAILY: news.cfg");
  EXPECT_EQ(CommandTail({"  x.cfg  "}), "x.cfg  ");  // trailing blanks stay
  EXPECT_EQ(CommandTail({"a.cfg\rjunk"}), "a.cfg");
}

TEST(StartupTest, TheTailChoosesTheRun) {
  const struct {
    const char* tail;
    ProgramRun run;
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
  };
  for (const auto& c : cases) {
    std::string name = "stale";
    EXPECT_EQ(ChooseRun(c.tail, name), c.run) << c.tail;
    EXPECT_EQ(name, c.name) << c.tail;
  }
}

namespace {

class InteractiveRunTest : public ProgramFixture {};

TEST_F(InteractiveRunTest, AMissingConfigurationIsShownLocallyForFiveSeconds) {
  TempDirectory directory;
  const std::string name = directory / "missing.cfg";
  int32_t before = SecondsNow();
  EXPECT_THROW(InteractiveRun(name), ProgramEnd);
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
  EXPECT_THROW(InteractiveRun(name), ProgramEnd);
  EXPECT_EQ(AnswersLeft(), 0u);
  EXPECT_EQ(door.host.bbsName, "THE BOARD");
  EXPECT_EQ(door.host.hostType, HostType::Local);
  EXPECT_EQ(news.settings.conferenceCount, 1);
  EXPECT_EQ(news.settings.configuredColours[1], "\x1b[31;1m");  // mapped to its code
  // The conference menu clears the screen after the colours are mapped (the
  // colour error goes with it), lists the table, and "Q" takes the door exit.
  EXPECT_EQ(ScreenLine(1), " (#)  Conference Name");
  EXPECT_EQ(ScreenLine(3), "  1   GENERAL");
  EXPECT_NE(ConversationText().find("(60 min left) (#), (Q)uit, Noticor Command? Q"), std::string::npos);
  EXPECT_EQ(ConversationText().find("Color --> PINK"), std::string::npos);
  EXPECT_NE(ConversationText().find("Returning to THE BOARD."), std::string::npos);
  EXPECT_EQ(CallerReceived(), "");  // local mode: nothing goes to the port
}

}  // namespace
