// The real program and the door's host-file reads meet pipes, devices and a
// file-size limit where they expect ordinary files. Each run is under a hard
// time limit: a hang or a spin fails the test instead of stopping the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "door/session/door_state.h"
#include "door/host/host_files.h"
#include "test_support.h"

namespace {

// The lines a configuration file holds before its conference table.
const std::string kHeadLines =
    "C:\\PCB\r\nTest Board\r\n1\r\n-\r\nRED\r\nGREEN\r\nYELLOW\r\nWHITE\r\nCYAN\r\n1\r\n-\r\n";

// Returns a conference record for the entry prefix and NEWS files under base in dir.
std::string Record(const TempDirectory& dir, const std::string& base) {
  return base + "\r\n" + (dir / base) + "\r\n" + (dir / (base + ".NWS")) + "\r\n" + (dir / (base + "G.NWS")) +
         "\r\n\r\n";
}

// Writes entry n of the conference under base, never expiring, its one line being text.
void WriteEntry(const TempDirectory& dir, const std::string& base, int n, const std::string& text) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", n);
  WriteBytes(dir / (base + "." + number), "00-00-00\r\n" + text + "\r\n");
  WriteBytes(dir / (base + "G." + number), "00-00-00\r\nG:" + text + "\r\n");
}

// Runs the daily maintenance of the program on configuration with the console
// output going to output; a positive sizeLimit limits the size of files it
// writes. Returns the wait status; ends it by SIGALRM after 20 seconds.
int RunDaily(const std::string& configuration, const std::string& output, rlim_t sizeLimit = 0) {
  return RunInChild(20, [&] {
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDOUT_FILENO);
    dup2(fd, STDERR_FILENO);
    if (sizeLimit > 0) {
      rlimit limit{sizeLimit, sizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // As a shell gives it: the program itself must keep the limit from killing it.
    std::signal(SIGXFSZ, SIG_DFL);
    const std::string argument = "/DAILY:" + configuration;
    execl(NOTICOR_BINARY, "noticor", argument.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

enum class Hostile { Fifo, LinkToDevZero };

void MakeHostile(Hostile kind, const std::string& path) {
  std::filesystem::remove(path);
  if (kind == Hostile::Fifo) ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  else std::filesystem::create_symlink("/dev/zero", path);
}

const struct {
  Hostile kind;
  const char* what;
} kHostiles[] = {{Hostile::Fifo, "a FIFO"}, {Hostile::LinkToDevZero, "a link to /dev/zero"}};

}  // namespace

// An entry that is no file stops the count like a missing one; a header that
// is none is left out; the rest of the conference is built as usual.
TEST(HostileFilesTest, APipeOrDeviceAsEntryOrHeaderIsAFileThatCannotBeOpened) {
  for (const auto& hostile : kHostiles) {
    for (const std::string place : {"NEWS.002", "NEWS.000"}) {
      TempDirectory dir;
      WriteBytes(dir / "news.cfg", kHeadLines + Record(dir, "NEWS"));
      WriteEntry(dir, "NEWS", 1, "first");
      WriteEntry(dir, "NEWS", 2, "second");
      WriteEntry(dir, "NEWS", 3, "third");
      MakeHostile(hostile.kind, dir / place);
      const int status = RunDaily(dir / "news.cfg", dir / "console.out");
      const std::string context = std::string(hostile.what) + " as " + place + ":\n" + ReadBytes(dir / "console.out");
      EXPECT_EQ(DescribeStatus(status), "exit code 0") << context;
      if (place == "NEWS.002") {
        EXPECT_EQ(ReadBytes(dir / "NEWS.NWS"), "first\r\n") << context;  // the count stopped at 2
        EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "00-00-00\r\nthird\r\n") << context;
      } else {
        EXPECT_EQ(ReadBytes(dir / "NEWS.NWS"), "third\r\nsecond\r\nfirst\r\n") << context;
        EXPECT_EQ(ReadBytes(dir / "NEWSG.NWS"), "G:third\r\nG:second\r\nG:first\r\n") << context;
      }
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / place))) << context;
    }
  }
}

TEST(HostileFilesTest, APipeOrDeviceAsTheConfigurationIsAMissingOne) {
  for (const auto& hostile : kHostiles) {
    TempDirectory dir;
    MakeHostile(hostile.kind, dir / "news.cfg");
    const int status = RunDaily(dir / "news.cfg", dir / "console.out");
    EXPECT_EQ(DescribeStatus(status), "exit code 1") << hostile.what;
    EXPECT_EQ(ReadBytes(dir / "console.out"), "File (" + (dir / "news.cfg") + ") missing!\n\n") << hostile.what;
  }
}

// The door's start-up then shows "Could Not Read DOOR.SYS" (or GAPBBS.CNF) and ends.
TEST(HostileFilesTest, APipeOrDeviceAsAHostFileCannotBeRead) {
  for (const auto& hostile : kHostiles) {
    for (const std::string name : {"DOOR.SYS", "GAPBBS.CNF"}) {
      TempDirectory dir;
      WriteBytes(dir / "GAPBBS.CNF", std::string(258, ' '));
      MakeHostile(hostile.kind, dir / name);
      const int status = RunInChild(10, [&] {
        door.host.hostDirectory = dir.path();
        door.host.hostType = HostType::Gap;
        const bool read = name == "DOOR.SYS" ? ReadDropFile() : ReadHostConfig();
        return read ? 1 : 0;
      });
      EXPECT_EQ(DescribeStatus(status), "exit code 0") << hostile.what << " as " << name;
    }
  }
}

// A size limit reached while a NEWS file is written fails that conference like
// a full disk: its old NEWS files stay, no temporary is left, the next conference is built.
TEST(HostileFilesTest, AFileSizeLimitFailsTheWriteAndTheRunGoesOn) {
  TempDirectory dir;
  WriteBytes(dir / "news.cfg", kHeadLines + Record(dir, "BIG") + Record(dir, "SMALL"));
  for (int n = 1; n <= 40; ++n) WriteEntry(dir, "BIG", n, std::string(200, 'a' + n % 26));
  WriteEntry(dir, "SMALL", 1, "small");
  WriteBytes(dir / "BIG.NWS", "old plain\r\n");
  WriteBytes(dir / "BIGG.NWS", "old graphics\r\n");
  const int status = RunDaily(dir / "news.cfg", dir / "console.out", 4096);
  const std::string output = ReadBytes(dir / "console.out");
  EXPECT_EQ(DescribeStatus(status), "exit code 1") << output;
  EXPECT_NE(output.find("Cannot write NEWS file"), std::string::npos) << output;
  EXPECT_NE(output.find("File too large"), std::string::npos) << output;
  EXPECT_EQ(ReadBytes(dir / "BIG.NWS"), "old plain\r\n");
  EXPECT_EQ(ReadBytes(dir / "BIGG.NWS"), "old graphics\r\n");
  EXPECT_EQ(ReadBytes(dir / "SMALL.NWS"), "small\r\n");
  EXPECT_EQ(ReadBytes(dir / "SMALLG.NWS"), "G:small\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".noticor-")) << entry.path();
}
