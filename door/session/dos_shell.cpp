#include "door/session/dos_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <cerrno>
#include <cstdlib>

#include "door/console/keyboard.h"
#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/console/terminal.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/input.h"
#include "door/session/output.h"
#include "door/session/status.h"
#include "door/session/sysop_keys.h"
#include "door/system/clock.h"

namespace {

ShellStarter shellStarter = nullptr;

// The signals that the door sets apart from the defaults; the shell gets the defaults back.
constexpr int kResetInShell[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE,
                                 SIGXFSZ, SIGTSTP, SIGCONT, SIGTTOU, SIGTTIN};

// Returns the shell to start: $SHELL, or /bin/sh when it is not set.
std::string ShellPath() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

// In the child: the defaults back, the door's descriptors (the caller's line
// among them) closed, then the shell, named as a login shell is not.
[[noreturn]] void ExecShell(const char* shell, const char* name) {
  for (int signalNumber : kResetInShell) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (close_range(3, ~0U, 0) != 0)
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  execl(shell, name, static_cast<char*>(nullptr));
  // A $SHELL that cannot be started still gives the sysop a shell.
  execl("/bin/sh", "sh", static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace

std::string CurrentDrive() { return std::string(); }

std::string CurrentDirectory() {
  char* path = getcwd(nullptr, 0);
  if (path == nullptr) return std::string();
  std::string directory = CurrentDrive() + path;
  free(path);
  return directory;
}

void ChangeDirectory(const std::string& path) {
  if (chdir(path.c_str()) != 0) RunTimeError(RunTimeErrorNumber::PathNotFound);
}

void DosShellUseStarter(ShellStarter starter) { shellStarter = starter; }

void StartSysopShell() {
  // The keyboard's interrupt and quit keys belong to the shell while it runs.
  struct sigaction ignore {
  }, savedInterrupt{}, savedQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &savedInterrupt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  const std::string shell = ShellPath();
  const std::string name = shell.substr(shell.rfind('/') + 1);
  const pid_t child = fork();
  if (child == 0) ExecShell(shell.c_str(), name.c_str());
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &savedInterrupt, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
}

void DosShell() {
  FreezeStart();
  PrintLineWithBell("\r\n\r\n" + door.sysopName + " Has Exited To Dos, Please Wait ...");
  const std::string saved = CurrentDirectory();
  TerminalSuspend();
  (shellStarter ? shellStarter : StartSysopShell)();
  TerminalResume();
  // Nothing to go back to when the directory could not be read before.
  if (!saved.empty()) ChangeDirectory(saved);
  LiftConversationLimit();
  ClearConsoleLines(1, kScreenLines, kPlainAttribute);
  SetConsoleCursor({1, 1});
  LimitToConversation();
  DrawStatus(StatusView::Normal);
  door.idleStart = SecondsNow();
  FreezeEnd();
  PrintLineWithBell("\r\nI'm Back!");
}

void DosShellStartCall() {
  SysopKeySet(kKeyF5, [] {
    DosShell();
    // A waiting answer ends as if Enter was typed.
    return kKeyEnter;
  });
}

void DosShellReset() { shellStarter = nullptr; }
