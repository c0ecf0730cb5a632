#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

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
