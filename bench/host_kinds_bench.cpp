// The real program started the way each kind of Linux host starts it, its
// caller in graphics mode in a conference of 999 entries: the conference's
// graphics NEWS file shown non-stop (the MORE prompt's C) beside cat sending
// the same file down the same kind of line, and the CPU the program uses
// while it waits at the command prompt. Each kind is one row of kHostKinds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

namespace {

constexpr int kPromptMillis = 10000;
// Long enough for a display at a slow pty's pace.
constexpr int kDisplayMillis = 120000;
constexpr int kEntries = 999;

// The door's own directory, made once: both configurations, the conference's
// entries and the NEWS files the nightly run built from them.
class DoorTree {
 public:
  DoorTree() {
    char pattern[] = "/tmp/noticor-bench-kinds-XXXXXX";
    path_ = mkdtemp(pattern);
    std::filesystem::create_directories(path_ + "/news");
    WriteTypedEntries(path_ + "/news/GEN", kEntries);
    Configuration("door32.cfg", 3);
    Configuration("gap.cfg", 0);
    // A GAP host's configuration: the sysop's name, then the lock directory at 232.
    std::string gap(300, '\0');
    gap.replace(0, 9, "THE SYSOP");
    gap.replace(232, path_.size() < 25 ? path_.size() : 25, path_.substr(0, 25));
    std::ofstream(path_ + "/GAPBBS.CNF", std::ios::binary) << gap;
    built_ = RunNightly();
    // The folders as a board's stand between calls, untouched for a while.
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string& folder : {path_ + "/news", path_}) std::filesystem::last_write_time(folder, anHourAgo);
  }
  ~DoorTree() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string graphicsNews() const { return path_ + "/news/GENNEWSG"; }
  bool built() const { return built_ && std::filesystem::file_size(graphicsNews()) > kMiB; }

 private:
  void Configuration(const std::string& name, int hostType) {
    std::ofstream(path_ + "/" + name, std::ios::binary)
        << path_ << "\r\nBENCH BOARD\r\n"
        << hostType
        << "\r\n-\r\nCYAN\r\nYELLOW\r\nRED\r\nWHITE\r\nGREEN\r\n1\r\n-\r\n"
           "General\r\nnews/GEN\r\nnews/GENNEWS\r\nnews/GENNEWSG\r\n\r\n";
  }
  // The NEWS files as the sysop's nightly run leaves them; true when it ran.
  bool RunNightly() const {
    pid_t pid = fork();
    if (pid == 0) {
      const int nothing = open("/dev/null", O_RDWR);
      dup2(nothing, 0);
      dup2(nothing, 1);
      if (chdir(path_.c_str()) != 0) _exit(127);
      execl(ProgramPath().c_str(), "noticor", "/DAILY:door32.cfg", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string path_;
  bool built_ = false;
};

DoorTree& Tree() {
  static DoorTree tree;
  return tree;
}

// A descriptor that closes itself.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int from) : fd(from) {}
  Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

int Duplicate(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void MakeRaw(int terminal) {
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
}

// A pty pair standing in for a serial line or a host's pty: {master, slave}.
std::pair<Fd, Fd> PtyPair() {
  Fd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.fd < 0 || grantpt(master.fd) != 0 || unlockpt(master.fd) != 0) return {};
  Fd slave(open(ptsname(master.fd), O_RDWR | O_NOCTTY | O_CLOEXEC));
  winsize size{25, 80, 0, 0};
  ioctl(slave.fd, TIOCSWINSZ, &size);
  return {std::move(master), std::move(slave)};
}

// The line a host set up for one call, before and after the door starts.
struct HostLine {
  // How the host starts the door: the words after the program's name, its
  // standard input and output (-1: /dev/null), a descriptor it leaves open
  // across exec, the drop file, and the environment it adds.
  std::vector<std::string> words;
  Fd standardInput, standardOutput, inherited;
  bool callersTerminal = false;  // standard input becomes the door's controlling terminal
  std::string dropName, dropText;
  std::vector<std::string> environment;
  // The caller's end: what the caller reads, and where it types.
  Fd callerReads, callerTypes;
  bool telnetClient = false;  // the caller's Enter goes as CR NUL
  // The door's side of the same kind of line, for cat; kept by the host.
  Fd catWrites;
  // Connect-back: the host's listener, taken up into the caller's end once the door has connected.
  Fd listener;
};

// Returns a DOOR32.SYS for a caller with ANSI on connection (0 none, 1 serial, 2 telnet) at descriptor.
std::string Door32Sys(int connection, int descriptor) {
  return std::to_string(connection) + "\r\n" + std::to_string(descriptor) +
         "\r\n38400\r\nBENCH BBS\r\n1\r\nBENCH CALLER\r\nBC\r\n10\r\n60\r\n1\r\n1\r\n";
}

void Door32Host(HostLine& line, std::vector<std::string> options, int connection, int descriptor) {
  line.dropName = "door32.sys";
  line.dropText = Door32Sys(connection, descriptor);
  line.words = std::move(options);
  line.words.push_back("door32.cfg");
}

// The caller at the pty's master; cat writes to the slave, as the door does.
void CallerAtMaster(HostLine& line, Fd& master, int slave) {
  line.catWrites = Fd(Duplicate(slave));
  line.callerTypes = Fd(Duplicate(master.fd));
  line.callerReads = std::move(master);
}

// Each kind fills in line as its host would; false when it cannot be set up here.
bool InheritedTelnetSocket(HostLine& line) {
  auto [doorEnd, client] = TcpPair();
  Door32Host(line, {}, 2, doorEnd);
  line.catWrites = Fd(Duplicate(doorEnd));
  line.inherited = Fd(doorEnd);
  line.callerTypes = Fd(Duplicate(client));
  line.callerReads = Fd(client);
  line.telnetClient = true;
  return client >= 0;
}

bool InheritedSerialHandle(HostLine& line) {
  auto [master, slave] = PtyPair();
  if (slave.fd < 0) return false;
  MakeRaw(slave.fd);
  Door32Host(line, {}, 1, slave.fd);
  CallerAtMaster(line, master, slave.fd);
  line.inherited = std::move(slave);
  return true;
}

bool StdioPty(HostLine& line) {
  auto [master, slave] = PtyPair();
  if (slave.fd < 0) return false;
  Door32Host(line, {"--stdio"}, 0, 0);
  line.callersTerminal = true;
  CallerAtMaster(line, master, slave.fd);
  line.standardOutput = Fd(Duplicate(slave.fd));
  line.standardInput = std::move(slave);
  return true;
}

bool StdioPipes(HostLine& line) {
  int keys[2], screen[2];
  if (pipe2(keys, O_CLOEXEC) != 0) return false;
  if (pipe2(screen, O_CLOEXEC) != 0) {
    close(keys[0]);
    close(keys[1]);
    return false;
  }
  Door32Host(line, {"--stdio"}, 0, 0);
  line.standardInput = Fd(keys[0]);
  line.callerTypes = Fd(keys[1]);
  line.standardOutput = Fd(screen[1]);
  line.catWrites = Fd(Duplicate(screen[1]));
  line.callerReads = Fd(screen[0]);
  return true;
}

// A host relaying the caller through a socket pair of its own.
bool StdioSocket(HostLine& line) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  Door32Host(line, {"--stdio"}, 0, 0);
  line.standardInput = Fd(ends[1]);
  line.standardOutput = Fd(Duplicate(ends[1]));
  line.catWrites = Fd(Duplicate(ends[1]));
  line.callerReads = Fd(ends[0]);
  line.callerTypes = Fd(Duplicate(ends[0]));
  return true;
}

bool ConnectBack(HostLine& line) {
  line.listener = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(line.listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(line.listener.fd, 1) != 0 ||
      getsockname(line.listener.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return false;
  Door32Host(line, {"--connect", "127.0.0.1:" + std::to_string(ntohs(address.sin_port))}, 0, 0);
  // cat has no way onto the door's own connection: another loopback one, as alike as can be.
  auto [catEnd, catClient] = TcpPair();
  line.catWrites = Fd(catEnd);
  line.callerReads = Fd(catClient);
  return true;
}

// A COM port as a DOOR.SYS host names it; the pty's slave stands in for the device.
bool ComPort(HostLine& line) {
  auto [master, slave] = PtyPair();
  if (slave.fd < 0) return false;
  line.dropName = "DOOR.SYS";
  line.dropText =
      "COM1:\r\n38400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nBENCH CALLER\r\nSPRINGFIELD\r\n555-1234\r\n"
      "555-9876\r\nSECRET\r\n10\r\n12\r\n01/02/93\r\n3600\r\n60\r\nGR\r\n23\r\nN\r\n1,2,3\r\n7\r\n"
      "12/31/99\r\n1234\r\nY\r\n3\r\n0\r\n0\r\n0\r\n";
  line.words = {"gap.cfg"};
  line.environment = {std::string("NOTICOR_COM1=") + ptsname(master.fd)};
  MakeRaw(slave.fd);
  CallerAtMaster(line, master, slave.fd);
  return true;
}

struct HostKind {
  const char* name;
  bool (*prepare)(HostLine&);
};

const HostKind kHostKinds[] = {
    {"inherited_telnet_socket", InheritedTelnetSocket},
    {"inherited_serial_handle", InheritedSerialHandle},
    {"stdio_pty", StdioPty},
    {"stdio_pipes", StdioPipes},
    {"stdio_socket", StdioSocket},
    {"connect_back", ConnectBack},
    {"com1_pty", ComPort},
};

// The door of one call, from its start to the caller's hang-up.
class Call {
 public:
  // Starts the door as kind's host does and takes the call to the command prompt; why() says what failed.
  explicit Call(const HostKind& kind) {
    if (!Tree().built()) {
      why_ = "the nightly run did not build the NEWS files";
      return;
    }
    if (!kind.prepare(line_)) {
      why_ = "the host's line could not be set up";
      return;
    }
    std::string folder = Tree().path() + "/" + kind.name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + line_.dropName, std::ios::binary) << line_.dropText;
    // The drop file named on the command line, the host's node number appended.
    line_.words.push_back(folder + "/" + line_.dropName);
    line_.words.push_back("1");
    Start();
    if (line_.listener.fd >= 0) TakeConnection();
    if (pid_ <= 0 || line_.callerTypes.fd < 0) {
      why_ = "the door did not start";
      return;
    }
    // Past the title's pause to the conference menu, into the conference.
    if (Await("] To Continue") && Type(" ") && Await("Noticor Command? ") && Type("1\r")) Await("Noticor Command? ");
  }

  ~Call() {
    // The caller hangs up; the door ends by itself, or is ended as a host ends a stuck node.
    line_.callerReads = Fd();
    line_.callerTypes = Fd();
    if (pid_ <= 0) return;
    for (int tick = 0; tick < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++tick)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (kill(pid_, SIGKILL) == 0) waitpid(pid_, nullptr, 0);
  }

  // Returns why the call could not be made; empty when it was.
  const std::string& why() const { return why_; }
  pid_t pid() const { return pid_; }

  // What one view of the NEWS file took, from the Enter that asks for it to the prompt after it.
  struct Display {
    int64_t bytes = -1;  // what the caller received; -1 when the display did not end
    double seconds = 0, firstPageSeconds = 0, doorCpuSeconds = 0;
  };

  // Views the NEWS file, answering its first MORE prompt with C. The caller
  // waits from the Enter, so the clock starts there: the file looked up, the
  // first page, the answer to the prompt and the rest.
  Display ShowNonStop() {
    Display shown;
    if (!Type("v\r") || !Await("(Enter)=1? ")) return shown;
    const double cpuBefore = RunSeconds(pid_);
    const auto start = std::chrono::steady_clock::now();
    int64_t firstPage = -1, rest = -1;
    if (Type("v\r") && (firstPage = ReceiveUntil(line_.callerReads.fd, seen_, "edisplay", kPromptMillis)) >= 0) {
      shown.firstPageSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (Type("c")) rest = ReceiveUntil(line_.callerReads.fd, seen_, "] To Continue", kDisplayMillis);
    }
    shown.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shown.doorCpuSeconds = RunSeconds(pid_) - cpuBefore;
    if (rest >= 0 && Type(" ") && Await("Noticor Command? ")) shown.bytes = firstPage + rest;
    return shown;
  }

  // cat sends name down the host's side of the line while the caller reads it; returns the seconds taken.
  double CatFile(const std::string& name, uint64_t bytes) {
    const auto start = std::chrono::steady_clock::now();
    std::thread cat([&] { Cat(name, line_.catWrites.fd); });
    const bool all = ReceiveBytes(catReader(), bytes, kDisplayMillis);
    cat.join();
    return all ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
  }

  // Connect-back's caller reads the door's connection; cat's is another.
  int catReader() const { return catReader_.fd >= 0 ? catReader_.fd : line_.callerReads.fd; }

 private:
  void Start() {
    std::vector<std::string> strings{ProgramPath()};
    strings.insert(strings.end(), line_.words.begin(), line_.words.end());
    std::vector<char*> arguments;
    for (std::string& word : strings) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // COM1 and COM2 name no device unless the kind says so (the first of a name is the one taken).
    std::vector<std::string> names = line_.environment;
    names.insert(names.end(), {"NOTICOR_COM1=/nonexistent/com1", "NOTICOR_COM2=/nonexistent/com2"});
    for (char** variable = environ; *variable; ++variable)
      if (std::strncmp(*variable, "NOTICOR_", 8) != 0 && std::strncmp(*variable, "TERM=", 5) != 0)
        names.push_back(*variable);
    std::vector<char*> environment;
    for (std::string& name : names) environment.push_back(name.data());
    environment.push_back(nullptr);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const int input = line_.standardInput.fd >= 0 ? line_.standardInput.fd : nothing;
    const int output = line_.standardOutput.fd >= 0 ? line_.standardOutput.fd : nothing;
    const int inherited = line_.inherited.fd;
    const std::string directory = Tree().path();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(input, 0);
      dup2(output, 1);
      dup2(nothing, 2);
      if (line_.callersTerminal) ioctl(0, TIOCSCTTY, 0);
      if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
      if (chdir(directory.c_str()) != 0) _exit(127);
      execve(arguments[0], arguments.data(), environment.data());
      _exit(127);
    }
    close(nothing);
    // What the host gave the door is the door's now (cat keeps its own copy).
    line_.standardInput = Fd();
    line_.standardOutput = Fd();
    line_.inherited = Fd();
  }

  void TakeConnection() {
    pollfd ready{line_.listener.fd, POLLIN, 0};
    if (poll(&ready, 1, kPromptMillis) <= 0) return;
    catReader_ = std::move(line_.callerReads);
    line_.callerReads = Fd(accept4(line_.listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
    line_.callerTypes = Fd(Duplicate(line_.callerReads.fd));
    line_.listener = Fd();
  }

  // Reads up to wanted; false, noting what did not come, when it does not come in time.
  bool Await(std::string_view wanted) {
    if (ReceiveUntil(line_.callerReads.fd, seen_, wanted, kPromptMillis) >= 0) return true;
    why_ = "the door did not send \"" + std::string(wanted) + "\"";
    return false;
  }

  bool Type(std::string keys) {
    if (line_.telnetClient)
      for (size_t at = keys.find('\r'); at != std::string::npos; at = keys.find('\r', at + 2))
        keys.insert(at + 1, 1, '\0');
    return write(line_.callerTypes.fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  HostLine line_;
  Fd catReader_;
  pid_t pid_ = -1;
  std::string seen_;
  std::string why_;
};

// Each iteration shows the NEWS file non-stop, then cat sends it down the
// same kind of line, so machine noise falls on both alike.
void NewsBesideCat(benchmark::State& state, const HostKind& kind) {
  Call call(kind);
  if (!call.why().empty()) {
    state.SkipWithError(call.why().c_str());
    return;
  }
  const std::string news = Tree().graphicsNews();
  const uint64_t fileBytes = std::filesystem::file_size(news);
  double doorSeconds = 0, catSeconds = 0, doorCpu = 0, firstPage = 0;
  uint64_t doorBytes = 0;
  for (auto _ : state) {
    const Call::Display shown = call.ShowNonStop();
    if (shown.bytes < 0) {
      state.SkipWithError("the display did not end");
      return;
    }
    const double catTook = call.CatFile(news, fileBytes);
    if (catTook < 0) {
      state.SkipWithError("cat's bytes did not all come");
      return;
    }
    doorSeconds += shown.seconds;
    firstPage += shown.firstPageSeconds;
    doorCpu += shown.doorCpuSeconds;
    doorBytes += static_cast<uint64_t>(shown.bytes);
    catSeconds += catTook;
    state.SetIterationTime(shown.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  const double doorRate = static_cast<double>(doorBytes) / doorSeconds;
  const double catRate = static_cast<double>(fileBytes) * n / catSeconds;
  state.counters["door_MBps"] = doorRate / 1e6;
  state.counters["cat_MBps"] = catRate / 1e6;
  // How many times as long as cat the door takes for the same bytes.
  state.counters["door_to_cat"] = catRate / doorRate;
  // The door's own CPU in the display, and the Enter to the first MORE prompt (the file's count, the first page).
  state.counters["door_cpu_ms"] = doorCpu / n * 1000;
  state.counters["first_page_ms"] = firstPage / n * 1000;
  // About 1: the caller got the whole file.
  state.counters["shown_of_file"] = static_cast<double>(doorBytes) / n / static_cast<double>(fileBytes);
  state.SetBytesProcessed(static_cast<int64_t>(doorBytes));
}

void IdleAtPrompt(benchmark::State& state, const HostKind& kind) {
  Call call(kind);
  if (!call.why().empty()) {
    state.SkipWithError(call.why().c_str());
    return;
  }
  double percent = 0;
  for (auto _ : state) percent = IdleCpuPercent(call.pid(), kIdleSeconds);
  state.counters["cpu_percent_of_one_core"] = percent;
}

// Both benchmarks for every kind; the display's medians over repetitions.
const bool kRegistered = [] {
  for (const HostKind& kind : kHostKinds) {
    benchmark::RegisterBenchmark((std::string("NEWS_nonstop_beside_cat/") + kind.name).c_str(), NewsBesideCat, kind)
        ->Iterations(3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("idle_at_prompt_cpu/") + kind.name).c_str(), IdleAtPrompt, kind)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
