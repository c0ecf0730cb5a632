/*
 * Runs DoorStart against host files written to a temporary directory and checks the session, port,
 * screen and log it leaves. The set-up first dirties the session, so a passing test shows that the
 * start resets it. Failures come in two kinds: a missing file, wrong version or unusable port
 * shows its message and throws ProgramEnd, while bad contents of a drop file throw a DoorError
 * with a number for the error handler. The Door32 tests add a socket pair whose descriptor number
 * is written into the drop file, as a host hands over its connection.
 */
#include "door/host/door_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "door/host/host_state.h"
#include "door/port/port.h"
#include "door/session/door_exit.h"
#include "door/session/paging.h"
#include "door/session/program_end.h"
#include "door/system/file_operations.h"
#include "tests/door_fixture.h"
#include "tests/test_support.h"

namespace {

class DoorStartTest : public DoorFixture {
 protected:
  // Leaves remains of an earlier call on purpose: a given warning, a caller's name, mixed case,
  // counted lines and screen text. The local mode test then finds each of them gone.
  void SetUp() override {
    DoorFixture::SetUp();
    // Takes away the port the fixture opened, so that a port found open after DoorStart was opened
    // by it.
    PortUseDevice(-1);
    // COM1 and COM2 name no device, whatever serial ports this machine has.
    setenv("NOTICOR_COM1", "/nonexistent/noticor-com1", 1);
    setenv("NOTICOR_COM2", "/nonexistent/noticor-com2", 1);
    host.hostDirectory = directory.path();
    host.bbsName = "MY BOARD";
    hostState.lockDirectory.clear();
    // A 5-minute warning given earlier: a new call arms it afresh.
    door.caller.minutesAllowed = 5;
    CheckTime();
    // Proves the warning really was given; otherwise finding it unarmed after the start would show
    // nothing.
    ASSERT_EQ(TimeWarningState(), TimeWarning::Given);
    // Replaces the whole record, which also drops the 5 minutes that were needed to bring on the
    // warning.
    door.caller = CallerRecord{};
    door.caller.userName = "LEFT OVER";
    door.mixedCase = true;
    for (int line = 0; line < 7; ++line) PagingCountLine();
    LocalWrite("old screen");
  }

  void WriteDoorSys(const std::string& portLine, int lines = 31) {
    std::string bytes;
    for (int line = 1; line <= lines; ++line)
      bytes += (line == 1 ? portLine : line == 10 ? std::string("JOHN SMITH") : std::string("1")) + "\r\n";
    WriteBytes(directory / "DOOR.SYS", bytes);
  }

  // Blanks are enough here: the start gets past this file and goes on to DOOR.SYS.
  void WriteGapConfig() { WriteBytes(directory / "GAPBBS.CNF", std::string(258, ' ')); }

  // Runs DoorStart, which must end the program; returns the screen line that holds message, 0 when none.
  int EndsShowing(const std::string& message) {
    // Taken before the start so that a pause would show as movement of the test clock.
    int32_t before = SecondsNow();
    EXPECT_THROW(DoorStart(host), ProgramEnd) << message;
    EXPECT_EQ(SecondsNow(), before) << "start-up errors end without a pause";
    // The whole line must equal the message, apart from trailing blanks, so a message with other
    // text beside it is not found.
    for (int line = 1; line <= kConversationLines; ++line)
      if (ScreenLine(line) == message) return line;
    return 0;
  }

  TempDirectory directory;
  HostLines host;  // what the configuration's host lines said
};

TEST_F(DoorStartTest, LocalModeStartsWithNoHostFiles) {
  host.hostType = HostType::Local;
  host.hostDirectory.clear();
  // The fixture started its session at 14:02:00. At 14:02:59 a start time left over from it would
  // be 59 seconds off, and a clock rounded to minutes would read 14:03 instead of 14:02.
  TestClockSet({2024, 5, 6, 14, 2, 59});
  DoorStart(host);
  EXPECT_EQ(hostState.lines.hostType, HostType::Local);
  EXPECT_EQ(hostState.lines.bbsName, "MY BOARD");
  // The name comes from the host lines, both here and in hostState.
  EXPECT_EQ(door.bbsName, "MY BOARD");
  EXPECT_EQ(door.doorStart, SecondsNow());
  EXPECT_EQ(TimeCheckedAt(), door.doorStart);
  EXPECT_EQ(door.logonClock, "14:02");
  EXPECT_EQ(door.caller.userName, "LOCAL SYSOP");
  EXPECT_TRUE(door.localOnly);
  EXPECT_TRUE(door.caller.graphicsMode);
  EXPECT_EQ(PagingLineCount(), 0);
  EXPECT_EQ(TimeWarningState(), TimeWarning::NotArmed);
  EXPECT_FALSE(door.mixedCase);
  EXPECT_TRUE(StatusNormalShown());
  // Only the status lines show; the cursor waits at the top left.
  EXPECT_EQ(ConversationText(), std::string(kConversationLines, '\n'));
  EXPECT_EQ(ScreenLine(24), StatusLine(StatusView::Normal, 24, "14:02"));
  EXPECT_EQ(ConsoleCell(24, 1).attribute, 0x70);
  EXPECT_EQ(ConsoleCursor().line, 1);
  EXPECT_EQ(ConsoleCursor().column, 1);
  EXPECT_TRUE(ConsoleCursorShown());
  // Set by the start and cleared again by DoorExit, whose test expects it false.
  EXPECT_TRUE(consoleScreen.limited);
  EXPECT_EQ(ConsoleAttribute(), 0x0e);  // bright yellow
}

TEST_F(DoorStartTest, DoorSysWithCom0RunsWithoutAPort) {
  host.hostType = HostType::Gap;
  WriteGapConfig();
  WriteDoorSys("COM0:");
  DoorStart(host);
  // COM0: means no port at all, so the start succeeds, with the caller's details still taken from
  // the file.
  EXPECT_TRUE(door.localOnly);
  EXPECT_EQ(door.caller.userName, "JOHN SMITH");
  EXPECT_FALSE(PortIsOpen());
}

// Each case supplies the files up to the step that should fail. With both GAP files present, for
// example, the COM1: case can fail at the port alone, as its device path does not exist.
TEST_F(DoorStartTest, StartUpErrorsAreShownAndEndAtOnce) {
  const struct {
    HostType type;
    bool gapConfig, doorSys, pcboardDat, pcboardSys;
    const char* portLine;
    const char* message;
  } cases[] = {
      {HostType::Gap, false, true, false, false, "COM0:", "Could Not Read GAPBBS.CNF"},
      {HostType::Gap, true, false, false, false, "COM0:", "Could Not Read DOOR.SYS"},
      {HostType::Gap, true, true, false, false, "COM3:", "Could Not Initialize Communications Port"},
      {HostType::Gap, true, true, false, false, "COM1:", "Could Not Initialize Communications Port"},
      {HostType::Pcboard, false, false, false, true, "", "Could Not Read PCBOARD.DAT"},
      {HostType::Pcboard, false, false, true, false, "", "Could Not Read PCBOARD.SYS"},
  };
  for (const auto& c : cases) {
    // A new directory per case, since a file left by an earlier case would hide the one that
    // should be missing.
    TempDirectory fresh;
    host.hostDirectory = fresh.path();
    host.hostType = c.type;
    ScreenReset();
    if (c.gapConfig) WriteBytes(fresh / "GAPBBS.CNF", std::string(258, ' '));
    if (c.doorSys) {
      std::string bytes;
      for (int line = 1; line <= 31; ++line) bytes += (line == 1 ? std::string(c.portLine) : "1") + "\r\n";
      WriteBytes(fresh / "DOOR.SYS", bytes);
    }
    if (c.pcboardDat) {
      std::string bytes = "PCBoard 14.5\r\n";
      for (int line = 2; line <= 90; ++line) bytes += (line == 90 ? "0" : "x") + std::string("\r\n");
      WriteBytes(fresh / "PCBOARD.DAT", bytes);
    }
    if (c.pcboardSys) WriteBytes(fresh / "PCBOARD.SYS", std::string(128, ' '));
    EXPECT_EQ(EndsShowing(c.message), 3) << c.message;  // after CR LF CR LF
  }
}

TEST_F(DoorStartTest, WrongPcboardVersion) {
  host.hostType = HostType::Pcboard;
  // One line is enough, because the version is judged before later lines are needed; running out
  // of lines would throw a DoorError instead of ProgramEnd.
  WriteBytes(directory / "PCBOARD.DAT", "PCBoard Version 15.0\r\n");
  EXPECT_EQ(EndsShowing("Wrong Version Of PCBOARD.DAT!"), 2);
}

// Only 20 of the 31 lines are there. The error leaves DoorStart as an exception instead of being
// shown by it, unlike a file that cannot be read at all.
TEST_F(DoorStartTest, ACutShortDropFileIsARunTimeError) {
  host.hostType = HostType::Gap;
  WriteGapConfig();
  WriteDoorSys("COM0:", 20);
  int number = 0;
  try {
    DoorStart(host);
  } catch (const DoorError& error) {
    number = static_cast<int>(error.number);
  }
  EXPECT_EQ(number, 62);
}

// What the drop file said before the line that failed is the call's, as the
// error handler and the status lines then show it: a node number without its
// lock file counts for nothing.
TEST_F(DoorStartTest, ADropFileThatFailsLeavesWhatItSaidBefore) {
  host.hostType = HostType::Gap;
  WriteGapConfig();
  // Node 3 and the caller's name, then a level past 16 bits.
  const std::map<int, std::string> changed = {{4, "3"}, {10, "JOHN SMITH"}, {15, "32768"}};
  std::string bytes;
  for (int line = 1; line <= 31; ++line) bytes += (changed.contains(line) ? changed.at(line) : "1") + "\r\n";
  WriteBytes(directory / "DOOR.SYS", bytes);
  int number = 0;
  try {
    DoorStart(host);
  } catch (const DoorError& error) {
    number = static_cast<int>(error.number);
  }
  // 32767 is the largest signed 16-bit value, so 32768 overflows by one; 6 is also the number that
  // std::overflow_error maps to.
  EXPECT_EQ(number, 6);
  EXPECT_EQ(door.caller.userName, "JOHN SMITH");
  EXPECT_EQ(door.caller.nodeNumber, 0);
}

// While it lives, standard error is a pipe whose text Taken() returns.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    saved_ = dup(STDERR_FILENO);
    EXPECT_EQ(pipe(pipe_), 0);
    // The write end stays open while the capture lives, so a blocking read on an empty pipe would
    // wait forever instead of letting Taken() return.
    fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
    dup2(pipe_[1], STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    // Standard error goes back to its old target before the pipe is closed, so later output does
    // not meet a pipe without a reader.
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    close(pipe_[0]);
    close(pipe_[1]);
  }
  // Empties the pipe, so a second call returns just what was written since. Nothing reads the pipe
  // before this, so the text must fit its buffer or the writer would block.
  std::string Taken() {
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = read(pipe_[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    return text;
  }

 private:
  int saved_ = -1;
  int pipe_[2] = {-1, -1};
};

// Adds a connection separate from the fixture's pair, which reaches DoorStart by its descriptor
// number in door32.sys and not by PortUseDevice.
class Door32StartTest : public DoorStartTest {
 protected:
  void SetUp() override {
    DoorStartTest::SetUp();
    host.hostType = HostType::Door32;
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);
    fcntl(line_[1], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    // The port must let go of the descriptor before it is closed; the base class detaches the port
    // too, but only after these closes.
    ResetPort();
    close(line_[0]);
    close(line_[1]);
    DoorStartTest::TearDown();
  }

  void WriteDoor32Sys(const std::string& type, int fd) {
    WriteBytes(directory / "door32.sys", type + "\r\n" + std::to_string(fd) +
                                             "\r\n38400\r\nA BBS\r\n9\r\nJANE CALLER\r\nJC\r\n20\r\n30\r\n1\r\n2\r\n");
  }

  // Returns what the caller got, once the port has written what it holds.
  std::string CallerGot() {
    PortFlush();
    std::string got;
    char chunk[512];
    // Reads this class's own pair; the fixture's CallerReceived looks at callerEnd_, which
    // DoorStart is not given here.
    for (ssize_t n; (n = read(line_[1], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
    return got;
  }

  int line_[2] = {-1, -1};  // the door's end, the caller's end
};

TEST_F(Door32StartTest, ATelnetCallerGetsTheConnectionWithNoOptionsSent) {
  WriteDoor32Sys("2", line_[0]);
  DoorStart(host);
  EXPECT_FALSE(door.localOnly);
  EXPECT_TRUE(PortIsOpen());
  // The port works on the very descriptor the file named, not on a duplicate.
  EXPECT_EQ(PortDevice(), line_[0]);
  EXPECT_EQ(door.caller.userName, "JANE CALLER");
  EXPECT_EQ(ScreenLine(24).substr(0, 15), " 2 (38400) JANE") << "node and speed in the status line";
  // The host negotiated the session: the first byte the caller gets is the door's clear screen.
  EXPECT_EQ(CallerGot(), "\x1b[2J\x1b[H");
}

TEST_F(Door32StartTest, ConnectionTypeZeroRunsAsLocalMode) {
  // The descriptor is a usable socket, so it is the type 0 alone that keeps the port closed.
  WriteDoor32Sys("0", line_[0]);
  DoorStart(host);
  EXPECT_TRUE(door.localOnly);
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(door.caller.userName, "JANE CALLER");
  EXPECT_EQ(CallerGot(), "");
}

TEST_F(Door32StartTest, StartUpErrorsEndAtOnceAndReachTheLog) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int closed = 999;
  // Guards the premise of the closed descriptor case: were 999 open, that case would test
  // something else.
  ASSERT_EQ(fcntl(closed, F_GETFD), -1) << "descriptor 999 is open";
  const struct {
    const char* what;
    const char* type;
    int fd;
    const char* message;
  } cases[] = {
      {"no door32.sys", nullptr, 0, "Could Not Read DOOR32.SYS"},
      {"a closed descriptor", "2", closed, "Could Not Initialize Communications Port"},
      {"a pipe named as telnet", "2", pipeEnds[1], "Could Not Initialize Communications Port"},
      {"a socket named as serial", "1", line_[0], "Could Not Initialize Communications Port"},
      {"a connection type no host writes", "3", line_[0], "Could Not Initialize Communications Port"},
  };
  for (const auto& c : cases) {
    // The file from the case before must not serve this one; a null type then leaves the directory
    // without any.
    RemoveFile(directory / "door32.sys");
    if (c.type) WriteDoor32Sys(c.type, c.fd);
    ScreenReset();
    // Made anew per case, so the log is compared with this case's message alone: one line ended by
    // a bare line feed.
    StandardErrorCapture log;
    EXPECT_EQ(EndsShowing(c.message), 3) << c.what;
    EXPECT_EQ(log.Taken(), std::string(c.message) + "\n") << c.what;
    EXPECT_FALSE(PortIsOpen()) << c.what;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(Door32StartTest, NothingForTheLogGoesDownTheCallersLine) {
  // A board that gave the door its socket as standard error too.
  WriteDoor32Sys("1", line_[0]);
  int saved = dup(STDERR_FILENO);
  dup2(line_[0], STDERR_FILENO);
  EXPECT_EQ(EndsShowing("Could Not Initialize Communications Port"), 3);
  // Logs once more after the failed start, since the line must stay free of log text for later
  // messages too.
  LogLine("Error in Module ZADADAV. Error # =  62");
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(CallerGot(), "");
}

TEST_F(Door32StartTest, ACutShortFileStillKeepsTheLogOffTheCallersLine) {
  // The descriptor is read before the file ends: the error's log line must not reach it.
  WriteBytes(directory / "door32.sys", "2\r\n" + std::to_string(line_[0]) + "\r\n38400\r\n");
  int saved = dup(STDERR_FILENO);
  dup2(line_[0], STDERR_FILENO);
  int number = 0;
  try {
    DoorStart(host);
  } catch (const DoorError& error) {
    number = static_cast<int>(error.number);
    // DoorStart merely throws here, so the handler is run by hand, and before standard error is
    // restored: its log line is the one that could go down the caller's line.
    EXPECT_THROW(ErrorHandler(error.number), ProgramEnd);
  }
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(number, 62);
  EXPECT_EQ(CallerGot(), "");
}

}  // namespace
