#pragma once
// Small helpers shared by the tests: a temporary directory, whole-file I/O,
// child processes (limited ones too) and the program's nightly run started as cron starts it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A fresh directory under /tmp (or parent), removed with everything in it at the end of the test.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& parent = "/tmp") {
    std::string pattern = parent + "/noticor-test-XXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~TempDirectory() { std::filesystem::remove_all(path_); }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  // Returns the directory's path joined with name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Returns how many threads the program runs now.
inline size_t ThreadsRunning() {
  const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// Writes bytes as the whole content of path.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Returns the whole content of path; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the names of the files in a conference's directory, sorted; the
// lock files, which stay beside the entries for good, are left out.
inline std::vector<std::string> ConferenceFileNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (!name.ends_with(".LCK")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// While it lives, files may grow to at most bytes: the disk then refuses the
// rest of a write part-way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
  void (*oldHandler_)(int);
};

// Runs body in a forked child that SIGALRM ends after seconds, and returns the
// child's wait status: body's result as the exit code, or a hang or a spin as
// death by SIGALRM. Nothing the child does reaches the test's own state.
template <typename Body>
int RunInChild(unsigned seconds, Body body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    alarm(seconds);
    _exit(body());
  }
  int status = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Returns a wait status as the test output names it.
inline std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Starts the program's nightly run on configuration, its console on /dev/null; returns its process id.
inline pid_t StartDailyRun(const std::string& configuration) {
  const std::string argument = "/DAILY:" + configuration;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    alarm(60);
    execl(NOTICOR_BINARY, "noticor", argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Waits for the process pid; returns its wait status.
inline int WaitStatusOf(pid_t pid) {
  int status = -1;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The user whose permissions a child meets: nobody when the tests run as root
// (for whom no permission bit counts), else the tests' own user.
struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
};

inline UnprivilegedUser Unprivileged() {
  if (geteuid() != 0) return {geteuid(), getegid()};
  const passwd* nobody = getpwnam("nobody");
  return nobody ? UnprivilegedUser{nobody->pw_uid, nobody->pw_gid} : UnprivilegedUser{65534, 65534};
}

// Gives path and everything under it to the unprivileged user, so that a
// child running as that user owns the tree as the tests' user would.
inline void HandOver(const std::string& path) {
  if (geteuid() != 0) return;
  const UnprivilegedUser user = Unprivileged();
  if (lchown(path.c_str(), user.uid, user.gid) != 0) return;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) return;
}

// In a child: becomes the unprivileged user; false when that cannot be done.
inline bool DropPrivileges() {
  if (geteuid() != 0) return true;
  const UnprivilegedUser user = Unprivileged();
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// In a child: mounts path again read-only, seen by this process alone (as
// root in a mount namespace of its own, else in a user namespace as well);
// false when the system allows neither.
inline bool MountReadOnly(const std::string& path) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const std::string maps[][2] = {{"/proc/self/setgroups", "deny"},
                                   {"/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1"},
                                   {"/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"}};
    for (const auto& [file, line] : maps) {
      std::ofstream out(file);
      out << line;
      if (!out.flush()) return false;
    }
  }
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// In a child: closes every descriptor above standard error.
inline void CloseInheritedDescriptors() {
  for (int fd = 3; fd < 1024; ++fd) close(fd);
}

// In a child: lets no descriptor be opened beyond number 2 + extra, so that
// an open after those fails with EMFILE (ones open already stay usable).
inline void LimitDescriptors(rlim_t extra) {
  rlimit limit{3 + extra, 3 + extra};
  setrlimit(RLIMIT_NOFILE, &limit);
}

// An exit code that a child gives when the system does not allow what the test needs.
constexpr int kNotPossibleHere = 77;

// Returns true when a child's wait status says the system did not allow what the test needs.
inline bool NotPossibleHere(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == kNotPossibleHere; }

// What a child is kept from while it meets a file: nothing, any further
// descriptor, or the privileges of the tests' user.
enum class ChildLimit { None, NoDescriptorLeft, Unprivileged };

// Runs body in a child (as RunInChild does, for up to 10 seconds) under
// limit; exit code kNotPossibleHere when the limit cannot be set here.
template <typename Body>
int RunInLimitedChild(ChildLimit limit, Body body) {
  return RunInChild(10, [&] {
    if (limit == ChildLimit::Unprivileged && !DropPrivileges()) return kNotPossibleHere;
    if (limit == ChildLimit::NoDescriptorLeft) {
      CloseInheritedDescriptors();
      LimitDescriptors(0);
    }
    return body();
  });
}

// Writes bytes as the whole content of path, then takes every permission
// away: a file the unprivileged user cannot open.
inline void WriteUnreadable(const std::string& path, const std::string& bytes) {
  WriteBytes(path, bytes);
  chmod(path.c_str(), 0);
}
