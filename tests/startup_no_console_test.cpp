// A whole interactive run as a board's service starts it: no terminal at all,
// the caller on an inherited socket named by door32.sys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "app/application.h"
#include "app/news_state.h"
#include "app/startup.h"
#include "tests/test_support.h"

namespace {

// Reads fd until wanted has arrived (true) or nothing came for 10 seconds; everything read is added to seen.
bool ReadUntil(int fd, const std::string& wanted, std::string& seen) {
  char chunk[4096];
  while (seen.find(wanted) == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

// Returns everything left in fd up to its end.
std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
  return text;
}

TEST(StartupNoConsoleTest, AWholeSessionRunsWithNothingOnStandardOutput) {
  TempDirectory directory;
  int line[2], out[2], err[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  WriteBytes(directory / "noticor.cfg",
             directory.path() +
                 "\r\nMY BOARD\r\n3\r\n-\r\nCYAN\r\nYELLOW\r\nRED\r\nWHITE\r\nGREEN\r\n1\r\n-\r\n"
                 "General\r\nnews/GEN\r\nnews/NEWS\r\nnews/NEWSG\r\n\r\n");
  WriteBytes(directory / "door32.sys",
             "2\r\n" + std::to_string(line[0]) + "\r\n0\r\nA BBS\r\n1\r\nJANE CALLER\r\nJC\r\n20\r\n30\r\n0\r\n1\r\n");
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(60);
    close(line[1]);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (chdir(directory.path().c_str()) != 0) _exit(90);
    ResetApplication();
    _exit(ProgramStart({"noticor.cfg"}));
  }
  close(line[0]);
  close(out[1]);
  close(err[1]);
  // A plain caller (emulation 0): form feeds clear the screen, and no colours come.
  std::string seen;
  const std::string anyKey = "Press [Any Key] To Continue ";
  ASSERT_TRUE(ReadUntil(line[1], anyKey, seen)) << seen;
  EXPECT_EQ(seen.substr(0, 4), "\x0c\x0c\r\n");
  EXPECT_NE(seen.find("\r\n\r\n" + std::string(34, ' ') + "Version 3.20\r\n\r\n\r\n\r\n" + anyKey), std::string::npos)
      << seen;
  EXPECT_EQ(seen.find('\x1b'), std::string::npos) << "no escape byte reaches a plain caller";
  // Keys with commands mixed in; the door echoes the digit and answers the DO only.
  const std::string typed = "\xff\xfb\x01 1\xff\xfd\x18\r\n";
  ASSERT_EQ(write(line[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  seen.clear();
  const std::string commandPrompt = "(30 min left) (?)=Help, Noticor Command? ";
  ASSERT_TRUE(ReadUntil(line[1], commandPrompt, seen)) << seen;
  // The replies go as soon as the keys are read, so where they fall among the echoes depends on how the keys arrived.
  std::string replies, text;
  for (size_t at = 0; at < seen.size(); ++at) {
    if (seen[at] == '\xff' && at + 2 < seen.size()) {
      replies += seen.substr(at, 3);
      at += 2;
    } else {
      text += seen[at];
    }
  }
  EXPECT_EQ(replies, "\xff\xfe\x01\xff\xfc\x18");
  std::string erase;
  for (int i = 0; i < 28; ++i) erase += "\b \b";
  const std::string summaryTop = "   \xda" + std::string(72, '\xc4') + "\xbf\r\n";
  EXPECT_EQ(text, erase + "\x0c\x0c (#)  Conference Name\r\n ---  " + std::string(40, '-') +
                      "\r\n  1   GENERAL\r\n\r\n(30 min left) (#), (Q)uit, Noticor Command? 1\r\n\x0c\r\n" +
                      summaryTop +
                      "   \xb3     (A)dd News, (H)elp, (G)raphics Toggle, (P)age Sysop, (R)enumber    \xb3\r\n"
                      "   \xb3            (V)iew/Delete News, (Q)uit to Menu, (QU)it to BBS           \xb3\r\n"
                      "   \xc0" +
                      std::string(72, '\xc4') + "\xd9\r\n\r\n(General)\r\n" + commandPrompt);
  const std::string quit = "qu\rn";
  ASSERT_EQ(write(line[1], quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
  seen.clear();
  ASSERT_TRUE(ReadUntil(line[1], "Returning to MY BOARD.\r\n", seen)) << seen;
  EXPECT_EQ(seen, "QU\r\nCreate NEWS File Now (Enter)=yes? No\r\n\r\n\r\nReturning to MY BOARD.\r\n");
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status);
  EXPECT_EQ(ReadToEnd(out[0]), "") << "nothing is drawn or written on standard output";
  EXPECT_EQ(ReadToEnd(err[0]), "") << "a session that ends well logs nothing";
  // The door let its descriptor go with the process; the board's connection ends only now.
  EXPECT_EQ(ReadToEnd(line[1]), "");
  close(line[1]);
  close(out[0]);
  close(err[0]);
}

}  // namespace
