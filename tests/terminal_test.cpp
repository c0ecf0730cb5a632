#include "door/console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "tests/console_writes.h"

namespace {

// How the child leaves after taking the terminal.
enum class WayOut {
  Restore,
  RestoreTwice,
  Exit,
  UncaughtException,
  Abort,
  Segfault,
  WaitForSignal,
  DrawThenWaitForSignal
};

// What the child puts on the console before it leaves.
enum class Painting {
  LineOne,       // "Returning to MY BOARD." on line 1, put as a status line is
  StartupError,  // a start-up error on line 3, the cursor on line 4
  WholeSession,  // text in the conversation area and both status lines
  Nothing,
};

void Paint(Painting painting) {
  switch (painting) {
    case Painting::LineOne:
      PutOnConsole("Returning to MY BOARD.");
      break;
    case Painting::StartupError:
      ShowOnConsole("\r\n\r\nCould Not Read x.cfg\r\n");
      break;
    case Painting::WholeSession:
      ShowOnConsole("Returning to MY BOARD.\r\n");
      ClearConsoleLines(24, 25, kStatusAttribute);
      SetConsoleCursor({24, 1});
      PutOnConsole(" 0 (Local) LOCAL SYSOP");
      SetConsoleCursor({25, 1});
      PutOnConsole("   TO = 0    Level = 0");
      SetConsoleCursor({2, 1});
      break;
    case Painting::Nothing:
      break;
  }
}

void Throw() { throw std::runtime_error("nobody catches this"); }
// Like an exception that reaches the entry point uncaught: the program terminates.
void NothingCatchesThis() noexcept { Throw(); }

// A child process whose standard input and output are a pty, as the sysop's terminal.
class ChildOnPty {
 public:
  explicit ChildOnPty(int lines = 0, int columns = 0) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave_, 0);
    if (lines > 0) {
      winsize size{};
      size.ws_row = static_cast<unsigned short>(lines);
      size.ws_col = static_cast<unsigned short>(columns);
      ioctl(master_, TIOCSWINSZ, &size);
    }
    tcgetattr(slave_, &original_);
  }
  ~ChildOnPty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
    if (events_ >= 0) close(events_);
    if (command_ >= 0) close(command_);
  }

  // Has the waiting child report back once it has read the word.
  void Ask() { ASSERT_EQ(write(command_, "q", 1), 1); }

  // Starts the child: it takes the terminal, paints, reports "r" and leaves the given way.
  void Start(WayOut way, Painting painting = Painting::LineOne) {
    int report[2], command[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(command), 0);
    // The child's exit() flushes what it inherited unwritten onto the pty.
    fflush(nullptr);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      close(report[0]);
      close(command[1]);
      // A group of its own with its parent outside: a stop signal is not discarded.
      setpgid(0, 0);
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
      ScreenReset();
      TerminalStart();
      // Put without drawing: only a restore that draws the last screen shows it.
      Paint(painting);
      if (way == WayOut::DrawThenWaitForSignal) ConsoleFlush();
      if (write(report[1], "r", 1) != 1) _exit(90);
      switch (way) {
        case WayOut::Restore:
          TerminalRestore();
          _exit(0);
        case WayOut::RestoreTwice:
          TerminalRestore();
          TerminalRestore();
          _exit(0);
        case WayOut::Exit:
          exit(0);
        case WayOut::UncaughtException:
          // As an exception that reaches the entry point uncaught: terminate.
          NothingCatchesThis();
          _exit(94);
        case WayOut::Abort:
          abort();
        case WayOut::Segfault:
          raise(SIGSEGV);
          _exit(91);
        case WayOut::WaitForSignal:
        case WayOut::DrawThenWaitForSignal:
          // Signals come while this waits for the test's word; a stop's
          // continue handler has run before the read takes the word.
          for (char word; read(command[0], &word, 1) == 1;) {
            if (write(report[1], "c", 1) != 1) _exit(92);
          }
          _exit(95);
      }
      _exit(93);
    }
    close(report[1]);
    close(command[0]);
    events_ = report[0];
    command_ = command[1];
    ExpectEvent('r');
  }

  // Waits for the child's next report.
  void ExpectEvent(char expected) {
    char got = 0;
    ASSERT_EQ(read(events_, &got, 1), 1);
    EXPECT_EQ(got, expected);
  }

  // Reads the terminal's output until the child has ended; returns its wait status.
  int Finish() {
    fcntl(master_, F_SETFL, O_NONBLOCK);
    for (;;) {
      pollfd ready[2] = {{master_, POLLIN, 0}, {events_, POLLIN, 0}};
      poll(ready, 2, -1);
      Drain();
      if (ready[1].revents & (POLLIN | POLLHUP)) {
        char extra;
        if (read(events_, &extra, 1) <= 0) break;  // the child and its report pipe are gone
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    Drain();
    return status;
  }

  void Drain() {
    char chunk[4096];
    ssize_t got;
    while ((got = read(master_, chunk, sizeof chunk)) > 0) output_.append(chunk, static_cast<size_t>(got));
  }

  termios Now() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  const termios& original() const { return original_; }
  // Returns the terminal's output, with the CR that the pty adds before each LF taken out again.
  std::string output() const {
    std::string out = output_;
    for (size_t at = out.find("\r\r\n"); at != std::string::npos; at = out.find("\r\r\n", at)) out.erase(at, 1);
    return out;
  }
  pid_t pid() const { return pid_; }

 private:
  int master_ = -1, slave_ = -1, events_ = -1, command_ = -1;
  pid_t pid_ = -1;
  termios original_{};
  std::string output_;
};

void ExpectRaw(const termios& now) {
  EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(now.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(now.c_cc[VMIN], 1);
}

void ExpectRestored(const termios& now, const termios& original) {
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  EXPECT_EQ(now.c_iflag, original.c_iflag);
  EXPECT_EQ(now.c_oflag, original.c_oflag);
  EXPECT_EQ(now.c_cflag, original.c_cflag);
  EXPECT_EQ(now.c_cc[VMIN], original.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], original.c_cc[VTIME]);
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// Colours, cursor, autowrap and the whole screen as the scroll region (the cursor kept where it was).
const std::string kRestoreReset =
    "\x1b[0m\x1b[?25h\x1b[?7h\x1b"
    "7\x1b[r\x1b"
    "8";

TEST(TerminalTest, EveryWayOutRestoresTheTerminal) {
  const struct {
    const char* name;
    WayOut way;
    int signal;      // sent by the test; 0 for none
    int diesOf;      // 0: exits with code 0
    bool drawsLast;  // the last screen is drawn before the terminal is given back
  } cases[] = {
      {"restore", WayOut::Restore, 0, 0, true},
      {"exit()", WayOut::Exit, 0, 0, true},
      {"uncaught exception", WayOut::UncaughtException, 0, SIGABRT, false},
      {"abort", WayOut::Abort, 0, SIGABRT, false},
      {"segfault", WayOut::Segfault, 0, SIGSEGV, false},
      {"SIGTERM", WayOut::WaitForSignal, SIGTERM, 0, false},
      {"SIGHUP", WayOut::WaitForSignal, SIGHUP, 0, false},
      {"SIGINT", WayOut::WaitForSignal, SIGINT, 0, false},
      {"SIGQUIT", WayOut::WaitForSignal, SIGQUIT, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildOnPty child;
    child.Start(c.way);
    if (c.way == WayOut::WaitForSignal) {
      ExpectRaw(child.Now());
      kill(child.pid(), c.signal);
    }
    int status = child.Finish();
    if (c.diesOf == 0) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.diesOf);
    }
    ExpectRestored(child.Now(), child.original());
    const std::string out = child.output();
    // Below the message on line 1 when it was drawn; where the shell left the
    // cursor when nothing was drawn, since the terminal still shows the shell.
    EXPECT_TRUE(out.ends_with(kRestoreReset + (c.drawsLast ? "\x1b[2;1H" : ""))) << testing::PrintToString(out);
    EXPECT_EQ(out.find("Returning") != std::string::npos, c.drawsLast) << testing::PrintToString(out);
  }
}

TEST(TerminalTest, RestoringTwiceRestoresOnce) {
  ChildOnPty child;
  child.Start(WayOut::RestoreTwice);
  int status = child.Finish();
  EXPECT_TRUE(WIFEXITED(status));
  ExpectRestored(child.Now(), child.original());
  EXPECT_EQ(Count(child.output(), "\x1b[?7h"), 1u) << testing::PrintToString(child.output());
}

TEST(TerminalTest, TheCursorLandsBelowWhatTheDoorLeftShowing) {
  const struct {
    const char* name;
    int lines, columns;  // 0, 0: a pty that reports no size, taken as 80x25
    Painting painting;
    WayOut way;
    const char* placement;  // what the restore ends with after the reset
  } cases[] = {
      {"start-up error", 0, 0, Painting::StartupError, WayOut::Restore, "\x1b[4;1H"},
      {"start-up error, 70x20", 20, 70, Painting::StartupError, WayOut::Restore, "\x1b[4;1H"},
      {"whole session", 25, 80, Painting::WholeSession, WayOut::Restore, "\x1b[25;1H\r\n"},
      {"whole session, 70x20", 20, 70, Painting::WholeSession, WayOut::Restore, "\x1b[20;1H\r\n"},
      {"whole session, 100x40", 40, 100, Painting::WholeSession, WayOut::Restore, "\x1b[26;1H"},
      {"blank screen", 25, 80, Painting::Nothing, WayOut::Restore, "\x1b[1;1H"},
      // A signal restores without drawing: the place comes from the last draw.
      {"whole session, then SIGTERM", 25, 80, Painting::WholeSession, WayOut::DrawThenWaitForSignal, "\x1b[25;1H\r\n"},
      {"start-up error, then SIGTERM", 25, 80, Painting::StartupError, WayOut::DrawThenWaitForSignal, "\x1b[4;1H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildOnPty child(c.lines, c.columns);
    child.Start(c.way, c.painting);
    if (c.way == WayOut::DrawThenWaitForSignal) kill(child.pid(), SIGTERM);
    int status = child.Finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string out = child.output();
    EXPECT_TRUE(out.ends_with(kRestoreReset + c.placement)) << testing::PrintToString(out);
  }
}

TEST(TerminalTest, AStopHandsTheTerminalBackAndContinuingTakesItAgain) {
  ChildOnPty child;
  child.Start(WayOut::WaitForSignal);
  ExpectRaw(child.Now());
  kill(child.pid(), SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child.pid(), &status, WUNTRACED), child.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  ExpectRestored(child.Now(), child.original());
  kill(child.pid(), SIGCONT);
  child.Ask();
  child.ExpectEvent('c');
  ExpectRaw(child.Now());
  kill(child.pid(), SIGTERM);
  status = child.Finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectRestored(child.Now(), child.original());
}

TEST(TerminalTest, WithoutATerminalNothingIsTouched) {
  // The test runner's own standard input is not used: a child with /dev/null and a pipe.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    TerminalStart();
    ShowOnConsole("text");
    TerminalRestore();
    _exit(0);
  }
  close(out[1]);
  std::string bytes;
  char chunk[4096];
  ssize_t got;
  while ((got = read(out[0], chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(bytes, "");  // standard output is no terminal: nothing is drawn on it
}

// A pty pair for a test that drives no child of ChildOnPty's kind.
struct PtyPair {
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }
  ~PtyPair() {
    close(master);
    close(slave);
  }
  // Returns what has reached the terminal so far.
  std::string Shown() const {
    std::string shown;
    char chunk[4096];
    for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<size_t>(got));
    return shown;
  }
  int master = -1, slave = -1;
};

// Which run takes the console: a table of what standard input and output are,
// each started in a child that reports its seat; a terminal it does not take
// shows nothing of it and keeps its modes.
TEST(TerminalTest, OnlyOneDoorTakesATerminalAndOnlyWhereBothStreamsAreIt) {
  enum class Stream { Terminal, OtherTerminal, Pipe, Null };
  const struct {
    const char* name;
    Stream in, out;
    bool otherDoorHoldsIt;
    ConsoleSeat seat;
  } cases[] = {
      {"one terminal", Stream::Terminal, Stream::Terminal, false, ConsoleSeat::Taken},
      {"another door's terminal", Stream::Terminal, Stream::Terminal, true, ConsoleSeat::AnotherDoors},
      {"output a pipe", Stream::Terminal, Stream::Pipe, false, ConsoleSeat::NoTerminal},
      {"input from nowhere", Stream::Null, Stream::Terminal, false, ConsoleSeat::NoTerminal},
      {"two terminals", Stream::Terminal, Stream::OtherTerminal, false, ConsoleSeat::NoTerminal},
  };
  constexpr int kModesChanged = 99;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair terminal, other;
    termios before{};
    ASSERT_EQ(tcgetattr(terminal.slave, &before), 0);
    // Another door's lock, on a descriptor of the terminal of its own as a door takes it.
    int held = open(ptsname(terminal.master), O_RDONLY | O_NOCTTY);
    ASSERT_GE(held, 0);
    if (c.otherDoorHoldsIt) {
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    auto descriptor = [&](Stream stream) {
      switch (stream) {
        case Stream::Terminal:
          return terminal.slave;
        case Stream::OtherTerminal:
          return other.slave;
        case Stream::Pipe:
          return pipeEnds[1];
        case Stream::Null:
          return open("/dev/null", O_RDWR);
      }
      return -1;
    };
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(descriptor(c.in), STDIN_FILENO);
      dup2(descriptor(c.out), STDOUT_FILENO);
      TerminalStart();
      const ConsoleSeat seat = TerminalConsoleSeat();
      if (seat != ConsoleSeat::Taken) {
        ShowOnConsole("text");
        termios now{};
        if (tcgetattr(terminal.slave, &now) != 0 || now.c_lflag != before.c_lflag || now.c_iflag != before.c_iflag)
          _exit(kModesChanged);
      }
      TerminalRestore();
      _exit(static_cast<int>(seat));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(c.seat));
    const std::string shown = terminal.Shown();
    EXPECT_EQ(shown.empty(), c.seat != ConsoleSeat::Taken) << testing::PrintToString(shown);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(held);
  }
}

}  // namespace
