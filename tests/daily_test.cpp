#include "app/daily.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "door/system/files.h"
#include "news_fixture.h"

namespace {

const std::string kHeading = "Noticor Version #3.20\n\nDaily Maintenance Routines\n\n";
const std::string kEnd = "End of Noticor Daily Event!\n";

// The lines a configuration file holds before its conference table.
const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

class DailyTest : public NewsConference {
 protected:
  void TearDown() override {
    dailyConsole = STDOUT_FILENO;
    NewsConference::TearDown();
  }

  // Returns a conference record's five lines for the entry prefix and NEWS files under name.
  std::string Record(const std::string& title, const std::string& name) {
    return title + "\r\n" + At(name) + "\r\n" + At(name + ".NWS") + "\r\n" + At(name + "G.NWS") + "\r\n\r\n";
  }

  // Runs the daily maintenance on configuration (a file name in the directory)
  // and returns what it printed; its exit code goes to exitCode.
  std::string RunDaily(const std::string& configuration) {
    std::string output = At("console.out");
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dailyConsole = fd;
    exitCode = DailyMaintenance(At(configuration));
    dailyConsole = STDOUT_FILENO;
    close(fd);
    std::string printed = ReadBytes(output);
    std::filesystem::remove(output);
    return printed;
  }

  int exitCode = -1;
};

const std::string kConferenceDone = "Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n\n";

}  // namespace

TEST_F(DailyTest, AConfigurationWithoutConferencesPrintsTheHeadingAndTheEnd) {
  WriteBytes(At("news.cfg"), kHeadLines);
  EXPECT_EQ(RunDaily("news.cfg"), kHeading + kEnd);
  WriteBytes(At("short.cfg"), "C:\\PCB\r\nTest Board\r\n");  // ends before line 11
  EXPECT_EQ(RunDaily("short.cfg"), kHeading + kEnd);
}

TEST_F(DailyTest, AMissingConfigurationIsNamed) {
  EXPECT_EQ(RunDaily("none.cfg"), "File (" + At("none.cfg") + ") missing!\n\n");
  EXPECT_EQ(exitCode, 1);
}

// The scheduler learns from the exit code whether the night's run went wrong.
TEST_F(DailyTest, TheExitCodeTellsWhetherAnyFileOperationFailed) {
  const struct {
    const char* what;
    std::string configuration;
    int exitCode;
  } cases[] = {
      {"clean", kHeadLines + Record("Fine", "FINE"), 0},
      {"no news.settings.conferences", kHeadLines, 0},
      {"a record cut short is no failed file operation", kHeadLines + Record("Fine", "FINE") + "Cut\r\n", 0},
      {"a NEWS file that cannot be written",
       kHeadLines + "Lost\r\n" + At("LOST") + "\r\n" + At("gone/LOST.NWS") + "\r\n" + At("LOSTG.NWS") + "\r\n\r\n" +
           Record("Fine", "FINE"),
       1},
  };
  for (const auto& c : cases) {
    WriteBytes(At("news.cfg"), c.configuration);
    WriteBytes(At("FINE.001"), "00-00-00\r\nfine\r\n");
    WriteBytes(At("LOST.001"), "00-00-00\r\nlost\r\n");
    const std::string printed = RunDaily("news.cfg");
    EXPECT_EQ(exitCode, c.exitCode) << c.what << "\n" << printed;
    EXPECT_EQ(printed.substr(printed.size() - kEnd.size()), kEnd) << c.what;  // the run went to its end
  }
  // A later clean run is clean again: the failure is not carried over.
  WriteBytes(At("news.cfg"), kHeadLines + Record("Fine", "FINE"));
  RunDaily("news.cfg");
  EXPECT_EQ(exitCode, 0);
}

TEST_F(DailyTest, ALastRecordWithoutItsPasswordLineIsHandled) {
  // The editor saved the blank password as nothing: the file ends after the graphics NEWS line's CR LF.
  std::string record = Record("Last", "LAST");
  WriteBytes(At("news.cfg"), kHeadLines + Record("First", "FIRST") + record.substr(0, record.size() - 2));
  WriteBytes(At("LAST.001"), "01-01-20\r\nexpired\r\n");
  WriteBytes(At("LAST.002"), "00-00-00\r\nkept\r\n");
  EXPECT_EQ(RunDaily("news.cfg"), kHeading + "First\n" + kConferenceDone + "Last\n" + kConferenceDone + kEnd);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ReadBytes(At("LAST.NWS")), "kept\r\n");
}

TEST_F(DailyTest, EveryConferenceIsExpiredRenumberedAndRebuilt) {
  const std::string longName = "   " + std::string(60, 'N') + "  ";  // printed exactly as in the file
  WriteBytes(At("news.cfg"), kHeadLines + Record("First", "ONE") + Record(longName, "TWO") +
                                 Record("Third, cut short", "THREE").substr(0, 30));
  // Conference 1: all expired, no header: loses its NEWS files.
  WriteBytes(At("ONE.001"), "01-01-20\r\na\r\n");
  WriteBytes(At("ONEG.001"), "01-01-20\r\na\r\n");
  WriteBytes(At("ONE.NWS"), "old\r\n");
  WriteBytes(At("ONEG.NWS"), "old\r\n");
  // Conference 2: all expired, with a header: the NEWS files hold the header.
  WriteBytes(At("TWO.000"), "header\r\n");
  WriteBytes(At("TWOG.000"), "graphics header\r\n");
  WriteBytes(At("TWO.001"), "03-14-25\r\nb\r\n");
  WriteBytes(At("TWOG.001"), "03-14-25\r\nb\r\n");
  // Conference 3 stands in a record that the file cuts short: not handled.
  WriteBytes(At("THREE.001"), "01-01-20\r\nc\r\n");

  EXPECT_EQ(RunDaily("news.cfg"), kHeading + "First\n" + kConferenceDone + longName + "\n" + kConferenceDone +
                                     "Incomplete conference record dropped: Third, cut short\n" + kEnd);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"THREE.001", "TWO.000", "TWO.NWS", "TWOG.000", "TWOG.NWS", "news.cfg"}));
  EXPECT_EQ(ReadBytes(At("TWO.NWS")), "header\r\n");
  EXPECT_EQ(ReadBytes(At("TWOG.NWS")), "graphics header\r\n");
}

TEST_F(DailyTest, OnlyTheEntriesBeforeTheFirstGapAreSeen) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("Gap", "GAP"));
  WriteBytes(At("GAP.001"), "01-01-20\r\none\r\n");
  WriteBytes(At("GAP.002"), "00-00-00\r\ntwo\r\n");
  WriteBytes(At("GAP.004"), "01-01-20\r\nfour\r\n");
  RunDaily("news.cfg");
  EXPECT_EQ(ReadBytes(At("GAP.001")), "00-00-00\r\ntwo\r\n");
  EXPECT_FALSE(FileExists(At("GAP.002")));
  EXPECT_EQ(ReadBytes(At("GAP.004")), "01-01-20\r\nfour\r\n");  // beyond the gap: untouched
  EXPECT_EQ(ReadBytes(At("GAP.NWS")), "two\r\n");
}

TEST_F(DailyTest, AFailedFileOperationIsReportedAndTheRunGoesOn) {
  std::string broken = "Broken\r\n" + At("BAD") + "\r\n" + At("nowhere/BAD.NWS") + "\r\n" + At("BADG.NWS") + "\r\n\r\n";
  WriteBytes(At("news.cfg"), kHeadLines + broken + Record("Fine", "FINE"));
  WriteBytes(At("BAD.001"), "01-01-20\r\nexpired\r\n");
  // A directory with something in it where entry 1's graphics copy would be:
  // it can be neither removed nor replaced.
  std::filesystem::create_directory(At("BADG.001"));
  WriteBytes(At("BADG.001/keep"), "x");
  WriteBytes(At("BAD.002"), "00-00-00\r\ntwo\r\n");
  WriteBytes(At("BADG.002"), "00-00-00\r\nG:two\r\n");
  WriteBytes(At("FINE.001"), "00-00-00\r\nfine\r\n");
  const std::string printed = RunDaily("news.cfg");
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(printed, kHeading + "Broken\n" + "Check Expiration Dates & Renumbering...\n" + "  Cannot remove " +
                         At("BADG.001") + ": Is a directory\n" + "  Cannot rename " + At("BADG.002") + " to " +
                         At("BADG.001") + ": Is a directory\n" + "Creating News File...\n" +
                         "  Cannot create NEWS file " + At("nowhere/BAD.NWS") + ": No such file or directory\n\n" +
                         "Fine\n" + "Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n\n" +
                         kEnd);
  // Entry 2 could not move whole, so it stayed whole.
  EXPECT_EQ(ReadBytes(At("BAD.002")), "00-00-00\r\ntwo\r\n");
  EXPECT_EQ(ReadBytes(At("BADG.002")), "00-00-00\r\nG:two\r\n");
  EXPECT_FALSE(FileExists(At("BAD.001")));
  EXPECT_EQ(ReadBytes(At("FINE.NWS")), "fine\r\n");
}

TEST_F(DailyTest, OnATerminalTheLinesAreColouredAndTheColourEnds) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("Conf", "CONF") + "Half a record\r\n" + At("HALF") + "\r\n");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios raw;
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  dailyConsole = terminal;
  DailyMaintenance(At("news.cfg"));
  dailyConsole = STDOUT_FILENO;
  close(terminal);
  std::string shown;
  char chunk[4096];
  for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<size_t>(got));
  close(master);
  const std::string off = "\x1b[0m";
  EXPECT_EQ(shown, "\x1b[2J\x1b[H"
                   "\x1b[0;1;33;40mNoticor Version #3.20" + off + "\n\n" +
                   "\x1b[0;1;32;40mDaily Maintenance Routines" + off + "\n\n" +
                   "\x1b[0;1;31;40mConf" + off + "\n" +
                   "\x1b[0;1;35;40mCheck Expiration Dates & Renumbering..." + off +
                   "\x1b[0;1;37;40m Done!" + off + "\n" +
                   "\x1b[0;1;35;40mCreating News File..." + off + "\x1b[0;1;37;40m Done!" + off + "\n\n" +
                   "\x1b[0;1;31;40mIncomplete conference record dropped: Half a record" + off + "\n" +
                   "\x1b[0;1;36;40mEnd of Noticor Daily Event!" + off + "\n");
}
