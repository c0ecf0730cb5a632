#include "app/daily.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "door/system/file_operations.h"
#include "file_watchers.h"
#include "news_fixture.h"

namespace {

const std::string kHeading = "Noticor Version #3.20\n\nDaily Maintenance Routines\n\n";
const std::string kEnd = "End of Noticor Daily Event!\n";

// The lines a configuration file holds before its conference table.
const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

class DailyTest : public NewsConference {
 protected:
  // Returns a conference record's five lines for the entry prefix and NEWS files under name.
  std::string Record(const std::string& title, const std::string& name) {
    return title + "\r\n" + At(name) + "\r\n" + At(name + ".NWS") + "\r\n" + At(name + "G.NWS") + "\r\n\r\n";
  }

  // Runs the daily maintenance on configuration (a file name in the directory)
  // and returns what it printed; its exit code goes to exitCode.
  std::string RunDaily(const std::string& configuration) {
    std::string output = At("console.out");
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    exitCode = DailyMaintenance(At(configuration), {fd, jobsAsked, &doneBy});
    close(fd);
    std::string printed = ReadBytes(output);
    std::filesystem::remove(output);
    return printed;
  }

  // Runs the daily maintenance on configuration with a terminal as its
  // console and returns what the terminal was sent, colours and all.
  std::string RunDailyOnTerminal(const std::string& configuration) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    termios raw;
    tcgetattr(terminal, &raw);
    cfmakeraw(&raw);
    tcsetattr(terminal, TCSANOW, &raw);
    exitCode = DailyMaintenance(At(configuration), {terminal, jobsAsked, &doneBy});
    close(terminal);
    std::string shown;
    char chunk[4096];
    for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<size_t>(got));
    close(master);
    return shown;
  }

  int exitCode = -1;
  // How many workers RunDaily asks for: 0 as many as the run would take.
  int jobsAsked = 0;
  // Who did each conference in the last RunDaily: 0 the run's own process, k its k-th worker.
  std::vector<int> doneBy;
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

// One sed edit left the head's first lines ending in LF, another editor the records in CR: the run reads them as the CR
// LF file.
TEST_F(DailyTest, AConfigurationWithMixedLineEndsRunsAsTheCrLfOne) {
  std::string head = kHeadLines;
  for (size_t at = 0, lines = 0; lines < 3; ++lines) {
    at = head.find("\r\n", at);
    head.erase(at, 1);
    ++at;
  }
  std::string second = Record("Second", "SECOND");
  for (size_t at; (at = second.find("\r\n")) != std::string::npos;) second.erase(at + 1, 1);
  WriteBytes(At("news.cfg"), head + Record("First", "FIRST") + second);
  WriteBytes(At("FIRST.001"), "00-00-00\r\nfirst\r\n");
  WriteBytes(At("SECOND.001"), "00-00-00\r\nsecond\r\n");
  EXPECT_EQ(RunDaily("news.cfg"), kHeading + "First\n" + kConferenceDone + "Second\n" + kConferenceDone + kEnd);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(ReadBytes(At("FIRST.NWS")), "first\r\n");
  EXPECT_EQ(ReadBytes(At("SECOND.NWS")), "second\r\n");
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
                         // Entries still in the middle of their renumbering: no NEWS file is built from them.
                         "  Not written: NEWS files wait for renumbering journal " + At("BAD.JNL") +
                         " to be finished\n\n" + "Fine\n" +
                         "Check Expiration Dates & Renumbering... Done!\nCreating News File... Done!\n\n" + kEnd);
  // Entry 2 could not move whole, so it stayed whole.
  EXPECT_EQ(ReadBytes(At("BAD.002")), "00-00-00\r\ntwo\r\n");
  EXPECT_EQ(ReadBytes(At("BADG.002")), "00-00-00\r\nG:two\r\n");
  EXPECT_FALSE(FileExists(At("BAD.001")));
  EXPECT_EQ(ReadBytes(At("FINE.NWS")), "fine\r\n");
}

TEST_F(DailyTest, OnATerminalTheLinesAreColouredAndTheColourEnds) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("Conf", "CONF") + "Half a record\r\n" + At("HALF") + "\r\n");
  const std::string shown = RunDailyOnTerminal("news.cfg");
  const std::string off = "\x1b[0m";
  EXPECT_EQ(shown,
            "\x1b[2J\x1b[H"
            "\x1b[0;1;33;40mNoticor Version #3.20" +
                off + "\n\n" + "\x1b[0;1;32;40mDaily Maintenance Routines" + off + "\n\n" + "\x1b[0;1;31;40mConf" +
                off + "\n" + "\x1b[0;1;35;40mCheck Expiration Dates & Renumbering..." + off + "\x1b[0;1;37;40m Done!" +
                off + "\n" + "\x1b[0;1;35;40mCreating News File..." + off + "\x1b[0;1;37;40m Done!" + off + "\n\n" +
                "\x1b[0;1;31;40mIncomplete conference record dropped: Half a record" + off + "\n" +
                "\x1b[0;1;36;40mEnd of Noticor Daily Event!" + off + "\n");
}

namespace {

// Writes entry n under base in dir: its one line is text, in both copies; expired ones long ago.
void WriteEntryOf(const TempDirectory& dir, const std::string& base, int n, bool expired, const std::string& text) {
  const std::string stamp = expired ? "01-01-20" : "00-00-00";
  const std::string number = EntryNumberText(n);
  WriteBytes(dir / (base + "." + number), stamp + "\r\n" + text + "\r\n");
  WriteBytes(dir / (base + "G." + number), stamp + "\r\nG:" + text + "\r\n");
}

// Returns what a conference under base holds: "text|G:text" per entry from 1 up
// to the first gap, or "split" for an entry whose copies disagree.
std::vector<std::string> EntriesOf(const TempDirectory& dir, const std::string& base) {
  std::vector<std::string> entries;
  for (int n = 1;; ++n) {
    const std::string plain = ReadBytes(dir / (base + "." + EntryNumberText(n)));
    const std::string graphics = ReadBytes(dir / (base + "G." + EntryNumberText(n)));
    if (plain.empty()) break;
    const std::string text = plain.substr(10, plain.size() - 12);
    entries.push_back(graphics == plain.substr(0, 10) + "G:" + text + "\r\n" ? text : "split " + text);
  }
  return entries;
}

// Returns the plain NEWS file's lines for entries, newest first, after header.
std::string NewsOf(const std::string& header, std::vector<std::string> entries) {
  std::string bytes = header;
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) bytes += *entry + "\r\n";
  return bytes;
}

}  // namespace

// Killed after each single change to the disk in turn, then run again: every
// surviving entry is there once, in order, both copies under one number, and
// the NEWS files are whole.
TEST_F(DailyTest, ARunKilledAfterAnyChangeIsMadeWholeByTheNextRun) {
  const std::vector<std::string> keptA = {"a1", "a3", "a4", "a6"}, keptB = {"b2", "b3"};
  // Alone, and with a worker for each conference: then every worker is killed
  // after its own stop-th change, and the run after each conference it lost.
  for (int jobs : {1, 2}) {
    for (long long stop = 1;; ++stop) {
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
      WriteBytes(At("news.cfg"), kHeadLines + Record("First", "A") + Record("Second", "B"));
      for (int n = 1; n <= 7; ++n) WriteEntryOf(dir, "A", n, n == 2 || n == 5 || n == 7, "a" + std::to_string(n));
      WriteBytes(At("A.000"), "header\r\n");
      WriteBytes(At("AG.000"), "G:header\r\n");
      for (int n = 1; n <= 4; ++n) WriteEntryOf(dir, "B", n, n == 1 || n == 4, "b" + std::to_string(n));
      WriteBytes(At("B.NWS"), "old\r\n");
      const int status = RunInChild(20, [&] {
        StopAfterFileChanges(stop);
        jobsAsked = jobs;
        return RunDaily("news.cfg").empty() ? 2 : exitCode;
      });
      const bool finished = WIFEXITED(status);
      ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << DescribeStatus(status);
      if (finished) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
      }

      const std::string printed = RunDaily("news.cfg");
      EXPECT_EQ(exitCode, 0) << jobs << " jobs, killed after change " << stop << "\n" << printed;
      EXPECT_EQ(EntriesOf(dir, "A"), keptA) << jobs << " jobs, killed after change " << stop;
      EXPECT_EQ(EntriesOf(dir, "B"), keptB) << jobs << " jobs, killed after change " << stop;
      EXPECT_EQ(ReadBytes(At("A.NWS")), NewsOf("header\r\n", keptA)) << jobs << " jobs, killed after change " << stop;
      EXPECT_EQ(ReadBytes(At("B.NWS")), NewsOf("", keptB)) << jobs << " jobs, killed after change " << stop;
      EXPECT_EQ(ReadBytes(At("BG.NWS")), NewsOf("", {"G:b2", "G:b3"})) << jobs << " jobs, killed after change " << stop;
      for (const std::string& name : Files())
        EXPECT_FALSE(name.ends_with(".JNL") || name == "A.005" || name == "AG.005" || name == "B.003" ||
                     name == "BG.003")
            << name << " left, killed after change " << stop;
      if (finished) break;  // this run got through without reaching the kill
    }
  }
}

// A conference that another run holds past the wait is named and left; the
// others are done, and the exit code tells the scheduler.
TEST_F(DailyTest, ABusyConferenceIsNamedAndTheRunGoesOn) {
  WriteBytes(At("news.cfg"), kHeadLines + Record("Held", "HELD") + Record("Free", "FREE"));
  WriteEntryOf(dir, "HELD", 1, true, "held");
  WriteEntryOf(dir, "FREE", 1, false, "free");
  // Another node's lock: an open file of its own, as flock sees another process.
  const int other = open(At("HELD.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const std::string printed = RunDaily("news.cfg");  // the test clock makes the wait take no time
  close(other);
  EXPECT_EQ(printed, kHeading + "Held\n  Conference Held is busy in another run: left as it is\n\n" + "Free\n" +
                         kConferenceDone + kEnd);
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(FileExists(At("HELD.001")));
  EXPECT_EQ(ReadBytes(At("FREE.NWS")), "free\r\n");
  RunDaily("news.cfg");  // free again: done
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(FileExists(At("HELD.001")));
}

// Conferences in worker processes print and leave what one process doing them
// in turn does: those on the same entries or NEWS files one after the other.
TEST_F(DailyTest, WorkersAtOnceDoWhatOneRunDoes) {
  const std::string configuration =
      kHeadLines + Record("First", "A") + Record("Second", "B") + Record("Third, on First's entries", "a") +
      "Fourth, on Second's NEWS files\r\n" + At("D") + "\r\n" + At("B.NWS") + "\r\n" + At("BG.NWS") + "\r\n\r\n" +
      Record("Held", "HELD") + "Broken\r\n" + At("X") + "\r\n" + At("nowhere/X.NWS") + "\r\n" + At("XG.NWS") +
      "\r\n\r\n" + Record("Sixth", "F") + "Seventh, on First's graphics copies\r\n" + At("AG") + "\r\n" + At("S.NWS") +
      "\r\n" + At("SG.NWS") + "\r\n\r\n";
  struct Outcome {
    std::string printed;
    int exitCode;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<int> doneBy;
  };
  auto runWith = [&](int jobs) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry);
    WriteBytes(At("news.cfg"), configuration);
    for (int n = 1; n <= 6; ++n) WriteEntryOf(dir, "A", n, n % 3 == 0, "a" + std::to_string(n));
    for (int n = 1; n <= 3; ++n) WriteEntryOf(dir, "B", n, n == 1, "b" + std::to_string(n));
    for (int n = 1; n <= 2; ++n) WriteEntryOf(dir, "D", n, false, "d" + std::to_string(n));
    WriteEntryOf(dir, "HELD", 1, true, "held");
    WriteEntryOf(dir, "X", 1, false, "x");
    for (int n = 1; n <= 40; ++n) WriteEntryOf(dir, "F", n, n % 4 == 1, "f" + std::to_string(n));
    const int other = open(At("HELD.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    jobsAsked = jobs;
    Outcome outcome;
    outcome.printed = RunDaily("news.cfg");
    jobsAsked = 0;
    close(other);
    outcome.exitCode = exitCode;
    outcome.doneBy = doneBy;
    for (const std::string& name : Files()) outcome.files.emplace_back(name, ReadBytes(At(name)));
    return outcome;
  };
  const Outcome alone = runWith(1);
  // What one run does: the third conference finds the first one's survivors (and its NEWS files,
  // as DOS would), the fourth's NEWS files win.
  EXPECT_EQ(EntriesOf(dir, "A"), (std::vector<std::string>{"a1", "a2", "a4", "a5"}));
  EXPECT_EQ(ReadBytes(At("A.NWS")), NewsOf("", {"a1", "a2", "a4", "a5"}));
  EXPECT_EQ(ReadBytes(At("B.NWS")), NewsOf("", {"d1", "d2"}));
  EXPECT_NE(alone.printed.find("Conference Held is busy in another run"), std::string::npos);
  EXPECT_NE(alone.printed.find("Cannot create NEWS file " + At("nowhere/X.NWS")), std::string::npos);
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_EQ(alone.doneBy, std::vector<int>(8, 0));
  // The conferences that share files, by their place in the table: First, Third and
  // Seventh; Second and Fourth. Held, Broken and Sixth stand alone: five groups.
  const std::vector<std::vector<size_t>> sharing = {{0, 2, 7}, {1, 3}};
  for (int jobs : {2, 3, 8}) {
    const Outcome together = runWith(jobs);
    EXPECT_EQ(together.printed, alone.printed) << jobs << " jobs";
    EXPECT_EQ(together.exitCode, alone.exitCode) << jobs << " jobs";
    EXPECT_EQ(together.files, alone.files) << jobs << " jobs";
    // The workers did it all, those sharing files in one worker, and as many workers as there are groups to go round.
    const std::vector<int>& by = together.doneBy;
    ASSERT_EQ(by.size(), 8u) << jobs << " jobs";
    EXPECT_EQ(std::count(by.begin(), by.end(), 0), 0) << jobs << " jobs";
    for (const std::vector<size_t>& group : sharing)
      for (size_t place : group) EXPECT_EQ(by[place], by[group.front()]) << jobs << " jobs, place " << place;
    EXPECT_EQ(std::set<int>(by.begin(), by.end()).size(), static_cast<size_t>(std::min(jobs, 5))) << jobs << " jobs";
  }
}

// The conferences after the 99th get no maintenance: the run says how many in
// light red where they would have been done, goes on and ends with exit code 1.
TEST_F(DailyTest, RecordsAfterThe99thAreNamedOnceAndTheRunFails) {
  jobsAsked = 1;
  const struct {
    int records;
    std::string line;  // after the 99th conference's lines, before the end
  } cases[] = {
      {99, ""},
      {100, "\x1b[0;1;31;40m1 conference record after the 99th left out\x1b[0m\n"},
      {102, "\x1b[0;1;31;40m3 conference records after the 99th left out\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    std::string records;
    for (int i = 1; i <= c.records; ++i) records += Record("C" + std::to_string(i), "C" + std::to_string(i));
    WriteBytes(At("news.cfg"), kHeadLines + records);
    // Conference 100 would lose its entry and NEWS files: they stay as they are.
    WriteBytes(At("C100.001"), "01-01-20\r\nexpired\r\n");
    WriteBytes(At("C100.NWS"), "old\r\n");
    const std::string shown = RunDailyOnTerminal("news.cfg");
    const std::string lastDone = "\x1b[0;1;35;40mCreating News File...\x1b[0m\x1b[0;1;37;40m Done!\x1b[0m\n\n";
    const std::string tail = lastDone + c.line + "\x1b[0;1;36;40mEnd of Noticor Daily Event!\x1b[0m\n";
    ASSERT_GE(shown.size(), tail.size()) << c.records;
    EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << c.records;
    EXPECT_NE(shown.find("\x1b[0;1;31;40mC99\x1b[0m\n"), std::string::npos) << c.records;
    EXPECT_EQ(shown.find("C100"), std::string::npos) << c.records;
    EXPECT_EQ(exitCode, c.records > 99 ? 1 : 0) << c.records;
    EXPECT_EQ(ReadBytes(At("C100.001")), "01-01-20\r\nexpired\r\n");
    EXPECT_EQ(ReadBytes(At("C100.NWS")), "old\r\n");
  }
}
