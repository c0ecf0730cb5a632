#include "door/console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "door/console/cp437.h"
#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/system/os_io.h"

namespace {

// What the terminal unit knows of the sysop's terminal.
struct TerminalState {
  // Set while the terminal is taken; cleared first thing by a restore, so a
  // signal during a restore does not restore twice.
  volatile sig_atomic_t taken = 0;
  // Set when a stop signal handed the terminal back, so that continuing takes it again.
  volatile sig_atomic_t stoppedWithTerminal = 0;
  bool keyboardRaw = false;
  bool consoleDrawn = false;
  termios savedKeyboard{};
  bool suspended = false;
  ConsoleSeat seat = ConsoleSeat::NotStarted;
  int lockFd = -1;  // the terminal device opened anew and locked while this door holds it as its console
};

TerminalState terminal;

// The caller's terminal that the port set raw, put back on every way out.
struct GuardedLine {
  volatile sig_atomic_t guarded = 0;
  int fd = -1;
  termios saved{};
};

GuardedLine callerLine;

// At once, not after draining: a host that has stopped reading must not hold the door's end.
void RestoreCallerLine() {
  if (!callerLine.guarded) return;
  callerLine.guarded = 0;
  tcsetattr(callerLine.fd, TCSANOW, &callerLine.saved);
}

// True when standard input and output are the same terminal device.
bool OneTerminal() {
  struct stat in {
  }, out{};
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (fstat(STDIN_FILENO, &in) != 0 || fstat(STDOUT_FILENO, &out) != 0) return false;
  return in.st_rdev == out.st_rdev;
}

// Locks the terminal on standard input for this door's console; false when
// another door holds it. The lock is on a descriptor of its own: doors started
// by one board share the board's open terminal, and a lock on that would be everyone's.
bool LockTerminal() {
  const char* name = ttyname(STDIN_FILENO);
  // O_NONBLOCK: a serial line's open must not wait for its carrier.
  int fd = name == nullptr ? -1 : open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A terminal that cannot be opened by name cannot be shared by that name either.
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  terminal.lockFd = fd;
  return true;
}

void UnlockTerminal() {
  if (terminal.lockFd < 0) return;
  close(terminal.lockFd);
  terminal.lockFd = -1;
}

// Signals that ask the program to end (the host hanging up or stopping the
// door): restore, then end with exit code 0 as every way out of a door does.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals of a crash: restore, then die of the signal as before.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Puts the keyboard in raw mode from its saved settings; false when the terminal refuses.
bool SetKeyboardRaw() {
  termios raw = terminal.savedKeyboard;
  // No echo, no line editing, no signals from Ctrl-C/Ctrl-\/Ctrl-Z, no
  // Ctrl-S/Ctrl-Q flow control, Enter arriving as CR: every key is a byte.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead are kept.
  return tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

// A terminal that has gone needs no restoring: errors are not reported.
void WriteOut(const char* bytes, size_t length) { WriteAll(STDOUT_FILENO, bytes, length); }

// Everything a restore does after drawing, using only async-signal-safe calls.
void RestoreNow(bool fromSignal) {
  if (!terminal.taken) return;
  terminal.taken = 0;
  if (terminal.consoleDrawn) {
    // CAN ends any escape sequence that the signal cut in half. A scroll
    // region that a program in the sysop's shell set is lifted, the cursor
    // saved around it since lifting one homes the cursor.
    const char* reset =
        "\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b"
        "7\x1b[r\x1b"
        "8";
    const char* start = fromSignal ? reset : reset + 1;
    size_t length = 0;
    while (start[length] != '\0') ++length;
    WriteOut(start, length);
    // The line below the lowest one the door left showing, so that its last
    // words stay above the shell's prompt; past the bottom, a fresh line
    // scrolled in. Nothing drawn yet: the cursor is where the shell left it.
    int lowest = RendererLowestShownRow();
    if (lowest >= 0) {
      int lines = RendererTerminalLines();
      int target = lowest < lines ? lowest + 1 : lines;
      char place[24];
      size_t at = 0;
      place[at++] = '\x1b';
      place[at++] = '[';
      char digits[8];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + target % 10);
        target /= 10;
      } while (target > 0 && count < 7);
      while (count > 0) place[at++] = digits[--count];
      place[at++] = ';';
      place[at++] = '1';
      place[at++] = 'H';
      if (lowest >= lines) {
        place[at++] = '\r';
        place[at++] = '\n';
      }
      WriteOut(place, at);
    }
  }
  if (terminal.keyboardRaw) tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.savedKeyboard);
}

void OnEndingSignal(int) {
  RestoreNow(true);
  RestoreCallerLine();
  _exit(0);
}

void OnCrashSignal(int signalNumber) {
  RestoreNow(true);
  RestoreCallerLine();
  // The handler was reset to the default on entry: the signal, blocked until
  // we return, then ends the program as it would have without us.
  raise(signalNumber);
}

void OnStopSignal(int) {
  if (!terminal.taken) {
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    return;
  }
  RestoreNow(true);
  terminal.stoppedWithTerminal = 1;
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) {
  // Back from a stop: the terminal is taken again and the screen repainted at the next draw.
  signal(SIGTSTP, OnStopSignal);
  if (!terminal.stoppedWithTerminal) return;
  terminal.stoppedWithTerminal = 0;
  if (terminal.keyboardRaw) SetKeyboardRaw();
  RendererRepaintAll();
  terminal.taken = 1;
}

void RestoreAtExit() {
  TerminalRestore();
  RestoreCallerLine();
}

// Installs the handlers and the restore at exit; returns true.
bool InstallHandlers() {
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigemptyset(&ending.sa_mask);
  ending.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int signalNumber : kEndingSignals) sigaction(signalNumber, &ending, nullptr);
  struct sigaction crash = ending;
  crash.sa_handler = OnCrashSignal;
  for (int signalNumber : kCrashSignals) sigaction(signalNumber, &crash, nullptr);
  struct sigaction other {};
  sigemptyset(&other.sa_mask);
  other.sa_flags = SA_RESTART;
  other.sa_handler = OnStopSignal;
  sigaction(SIGTSTP, &other, nullptr);
  other.sa_handler = OnContinue;
  sigaction(SIGCONT, &other, nullptr);
  // A vanished reader (terminal or caller) shows up as a failed write, not as death.
  signal(SIGPIPE, SIG_IGN);
  std::atexit(RestoreAtExit);
  return true;
}

// Once for the process: the handlers stay whatever resets follow.
void WatchWaysOut() { [[maybe_unused]] static const bool handlersInstalled = InstallHandlers(); }

// Takes the run without a console: no keys, nothing drawn, no terminal touched.
void StartWithNoConsole(ConsoleSeat why) {
  // Whatever stdin is (a pipe, the log, the caller's line, another door's console), it is no sysop's.
  KeyboardUseDevice(-1);
  terminal.keyboardRaw = false;
  terminal.consoleDrawn = false;
  terminal.seat = why;
  terminal.taken = 1;
}

}  // namespace

void TerminalStart() {
  if (terminal.taken) return;
  // Built now, so that it outlives the restore at exit.
  Cp437Glyph(0);
  WatchWaysOut();
  if (!OneTerminal()) return StartWithNoConsole(ConsoleSeat::NoTerminal);
  if (terminal.lockFd < 0 && !LockTerminal()) return StartWithNoConsole(ConsoleSeat::AnotherDoors);
  terminal.keyboardRaw = tcgetattr(STDIN_FILENO, &terminal.savedKeyboard) == 0 && SetKeyboardRaw();
  terminal.consoleDrawn = true;
  RendererUseOutput(STDOUT_FILENO);
  terminal.seat = ConsoleSeat::Taken;
  terminal.taken = 1;
}

void TerminalStartWithoutConsole() {
  if (terminal.taken) return;
  Cp437Glyph(0);
  WatchWaysOut();
  StartWithNoConsole(ConsoleSeat::NotWanted);
}

ConsoleSeat TerminalConsoleSeat() { return terminal.seat; }

void TerminalGuardCallerLine(int fd, const termios& saved) {
  WatchWaysOut();
  callerLine.guarded = 0;
  callerLine.fd = fd;
  callerLine.saved = saved;
  callerLine.guarded = 1;
}

void TerminalReleaseCallerLine() { callerLine.guarded = 0; }

bool TerminalShowsConsole() { return terminal.taken && terminal.consoleDrawn; }

bool TerminalHasNoConsole() { return terminal.taken && !terminal.consoleDrawn; }

void TerminalRestore() {
  if (!terminal.taken) return;
  ConsoleFlush();
  if (terminal.consoleDrawn) RendererUseOutput(-1);
  RestoreNow(false);
  UnlockTerminal();
}

void TerminalSuspend() {
  if (!terminal.taken || terminal.suspended) return;
  ConsoleFlush();
  terminal.suspended = true;
  if (terminal.consoleDrawn) {
    const char sane[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[2J\x1b[H";
    WriteOut(sane, sizeof sane - 1);
  }
  if (terminal.keyboardRaw) tcsetattr(STDIN_FILENO, TCSADRAIN, &terminal.savedKeyboard);
}

void TerminalResume() {
  if (!terminal.suspended) return;
  terminal.suspended = false;
  if (!terminal.taken) return;
  // A shell with job control may have left its own process group in the
  // foreground; the door's reads would then stop it.
  if (isatty(STDIN_FILENO)) {
    pid_t own = getpgrp();
    if (tcgetpgrp(STDIN_FILENO) != own) {
      struct sigaction ignore {
      }, saved{};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGTTOU, &ignore, &saved);
      tcsetpgrp(STDIN_FILENO, own);
      sigaction(SIGTTOU, &saved, nullptr);
    }
  }
  if (terminal.keyboardRaw) SetKeyboardRaw();
  // The shell's program may have left a scroll region: the whole screen is the door's again.
  if (terminal.consoleDrawn) WriteOut("\x1b[r", 3);
  RendererRepaintAll();
}

void TerminalReset() {
  TerminalRestore();
  RestoreCallerLine();
  terminal = TerminalState{};
}
