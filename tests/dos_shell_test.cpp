#include "door/session/dos_shell.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/session/door_exit.h"
#include "tests/door_fixture.h"
#include "tests/test_support.h"

namespace {

const std::string kNotice = "\r\n\r\nSYSOP Has Exited To Dos, Please Wait ...\r\n\a";
const std::string kBack = "\r\nI'm Back!\r\n\a";

// What the fake shells below do, set by each test.
struct ShellVisit {
  std::string leaveIn;    // the directory the sysop leaves the shell in
  std::string removeDir;  // a directory removed during the shell
  long long millis = 0;   // how long the shell lasts
  int callerFd = -1;      // where the caller types during the shell
};
ShellVisit visit;

void FakeShell() {
  if (!visit.removeDir.empty()) std::filesystem::remove(visit.removeDir);
  if (!visit.leaveIn.empty()) {
    ASSERT_EQ(chdir(visit.leaveIn.c_str()), 0);
  }
  if (visit.callerFd >= 0) {
    ASSERT_EQ(write(visit.callerFd, "hi", 2), 2);
  }
  TestClockAdvance(visit.millis);
}

class DosShellTest : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    door.sysopName = "SYSOP";
    startedIn_ = std::filesystem::current_path();
    visit = ShellVisit{};
    DosShellUseStarter(FakeShell);
  }
  void TearDown() override {
    DosShellUseStarter(nullptr);
    std::filesystem::current_path(startedIn_);
    DoorFixture::TearDown();
  }
  std::filesystem::path startedIn_;
  TempDirectory dir;
};

TEST_F(DosShellTest, F5RunsTheShellAndComesBackWhereItWas) {
  std::filesystem::current_path(dir.path());
  visit.leaveIn = "/";
  visit.millis = 7 * 60 * 1000;
  visit.callerFd = callerEnd_;
  // A page length, so that the line breaks do not take typed-ahead keys as non-stop mode does.
  door.caller.pageLength = 23;
  CheckTime();
  const int before = door.minutesLeft;
  PrintLine("some text on the screen");
  SysopTypes("\x1b[15~");
  EXPECT_EQ(PollKey(), 13);
  EXPECT_EQ(std::filesystem::current_path(), dir.path());
  EXPECT_EQ(door.extraMinutes, 7);
  EXPECT_EQ(door.minutesLeft, before);
  EXPECT_EQ(door.idleStart, SecondsNow());
  EXPECT_EQ(CallerReceived(), "some text on the screen\r\n" + kNotice + kBack);
  // The whole screen was cleared and the status lines drawn again.
  EXPECT_EQ(ConversationText(), "\nI'm Back!\n" + std::string(21, '\n'));
  EXPECT_NE(ScreenLine(24).find("14:02  14:"), std::string::npos) << ScreenLine(24);
  EXPECT_TRUE(StatusNormalShown());
  EXPECT_EQ(ConsoleCell(24, 1).attribute, 0x70);
  // What the caller typed meanwhile waited for the door.
  EXPECT_EQ(PollKey(), 'H');
  EXPECT_EQ(PollKey(), 'I');
}

TEST_F(DosShellTest, ADirectoryRemovedDuringTheShellIsARunTimeError) {
  const std::string gone = dir / "gone";
  std::filesystem::create_directory(gone);
  std::filesystem::current_path(gone);
  visit.removeDir = gone;
  visit.leaveIn = "/";
  try {
    DosShell();
    FAIL() << "the door came back to a removed directory";
  } catch (const DoorError& failure) {
    EXPECT_EQ(static_cast<int>(failure.number), 76);
  }
}

TEST_F(DosShellTest, TheDirectoryIsTheDrivesWholePath) {
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(CurrentDrive(), "");
  EXPECT_EQ(CurrentDirectory(), dir.path());
  ChangeDirectory("/");
  EXPECT_EQ(CurrentDirectory(), "/");
}

TEST(SysopShellTest, TheShellGetsTheDefaultSignalsAndNoneOfTheDoorsDescriptors) {
  TempDirectory dir;
  const std::string report = dir / "report";
  const std::string script = dir / "shell";
  WriteBytes(script, "#!/bin/sh\ngrep -E '^Sig(Ign|Blk)' /proc/self/status > '" + report + "'\nls /proc/self/fd >> '" +
                         report + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  // A descriptor the door holds, standing for the caller's line.
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  const int status = RunInChild(20, [&] {
    setenv("SHELL", script.c_str(), 1);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, [](int) {});
    StartSysopShell();
    // The door's own interrupt handler is back.
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << DescribeStatus(status);
  const std::string shown = ReadBytes(report);
  EXPECT_NE(shown.find("SigBlk:\t0000000000000000\n"), std::string::npos) << shown;
  // The classic signals 1-31 (the low bits); the C library keeps real-time ones to itself.
  const size_t ignored = shown.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << shown;
  EXPECT_EQ(std::stoull(shown.substr(ignored + 8, 16), nullptr, 16) & 0x7fffffffULL, 0u) << shown;
  // ls sees 0, 1, 2 and the directory it reads.
  EXPECT_EQ(shown.substr(shown.find("\n", shown.find("SigIgn")) + 1), "0\n1\n2\n3\n") << shown;
  close(line[0]);
  close(line[1]);
}

}  // namespace
