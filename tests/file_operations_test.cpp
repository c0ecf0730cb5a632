#include "door/system/file_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "door/system/file_times.h"
#include "test_support.h"

TEST(FileOperationsTest, FileExistsOnlyForReadableFiles) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.001", "x");
  EXPECT_TRUE(FileExists(dir / "NEWS.001"));
  EXPECT_TRUE(FileExists(dir / "news.001"));  // matched as DOS would
  EXPECT_FALSE(FileExists(dir / "NEWS.002"));
  EXPECT_FALSE(FileExists(dir.path()));  // a directory
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(dir / "missing/NEWS.001"));
}

TEST(FileOperationsTest, RemoveAndRenameFindNamesAsDosWould) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.004", "four");
  EXPECT_TRUE(RenameFile(dir / "news.004", dir / "NEWS.003"));
  EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "four");
  EXPECT_FALSE(RenameFile(dir / "NEWS.004", dir / "NEWS.002"));
  EXPECT_TRUE(RemoveFile(dir / "news.003"));
  EXPECT_FALSE(RemoveFile(dir / "NEWS.003"));
}

TEST(FileOperationsTest, RenameWithoutReplacingRefusesAnyExistingName) {
  TempDirectory dir;
  WriteBytes(dir / "NEWS.004", "four");
  WriteBytes(dir / "news.002", "two");
  EXPECT_FALSE(RenameWithoutReplacing(dir / "NEWS.004", dir / "NEWS.002"));  // taken, in another case
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadBytes(dir / "news.002"), "two");
  EXPECT_EQ(ReadBytes(dir / "NEWS.004"), "four");
  EXPECT_TRUE(RenameWithoutReplacing(dir / "news.004", dir / "NEWS.003"));
  EXPECT_EQ(ReadBytes(dir / "NEWS.003"), "four");
  EXPECT_FALSE(FileExists(dir / "NEWS.004"));
  EXPECT_FALSE(RenameWithoutReplacing(dir / "NEWS.004", dir / "NEWS.001"));  // nothing to rename
  EXPECT_EQ(errno, ENOENT);
}

namespace {

// Makes a folder entry at path of the given kind, none of which is a text file.
enum class Hostile { Fifo, LinkToDevZero, Folder, Socket, LinkToFifo };

void MakeHostile(Hostile kind, const std::string& path) {
  switch (kind) {
    case Hostile::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Hostile::LinkToDevZero:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Hostile::Folder:
      std::filesystem::create_directory(path);
      break;
    case Hostile::Socket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      path.copy(address.sun_path, path.size());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case Hostile::LinkToFifo:
      ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
      std::filesystem::create_symlink(path + ".fifo", path);
      break;
  }
}

}  // namespace

// A pipe or device where a text file belongs would block the run in open() or
// feed it bytes for ever: each is a file that cannot be opened.
TEST(FileOperationsTest, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  const struct {
    Hostile kind;
    const char* what;
  } cases[] = {
      {Hostile::Fifo, "a FIFO"},     {Hostile::LinkToDevZero, "a link to /dev/zero"}, {Hostile::Folder, "a folder"},
      {Hostile::Socket, "a socket"}, {Hostile::LinkToFifo, "a link to a FIFO"},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    MakeHostile(c.kind, dir / "NEWS.001");
    // Each probe fails by its own bit, so the exit code names the one that let it through.
    int status = RunInChild(10, [&] {
      int wrong = 0;
      if (FileExists(dir / "NEWS.001")) wrong |= 1;
      if (FileExists(dir / "news.001")) wrong |= 2;
      int fd = OpenRegularFile(dir / "NEWS.001", O_RDONLY);
      if (fd >= 0) wrong |= 4;
      FileTime time;
      FileGetTime(dir / "NEWS.001", time);
      if (time.year != -1) wrong |= 8;
      FileSetTime(dir / "NEWS.001", 2020, 1, 1, 0, 0, 0);
      return wrong;
    });
    EXPECT_EQ(DescribeStatus(status), "exit code 0") << c.what;
  }
  // A link to a file is that file.
  TempDirectory dir;
  WriteBytes(dir / "real", "x");
  std::filesystem::create_symlink(dir / "real", dir / "NEWS.001");
  EXPECT_TRUE(FileExists(dir / "NEWS.001"));
  int fd = OpenRegularFile(dir / "news.001", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads block again as usual
  close(fd);
}

TEST(FileOperationsTest, RemovingAndRenamingALinkLeavesWhatItPointsAt) {
  TempDirectory dir;
  WriteBytes(dir / "target", "kept");
  std::filesystem::create_symlink(dir / "target", dir / "NEWS.002");
  std::filesystem::create_symlink(dir / "target", dir / "NEWS.003");
  EXPECT_TRUE(RenameFile(dir / "news.003", dir / "NEWS.001"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "NEWS.001"));
  EXPECT_TRUE(RemoveFile(dir / "NEWS.002"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "NEWS.002")));
  EXPECT_EQ(ReadBytes(dir / "target"), "kept");
}

// The file test that the entry count makes: a file that stands but cannot be
// opened is told from one that is not there, with the cause.
TEST(FileOperationsTest, ProbeFileTellsAFileThatCannotBeOpenedFromAMissingOne) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    ChildLimit limit;
    FileFound found;
    int error;
  } cases[] = {
      {"a file", [](const std::string& path) { WriteBytes(path, "x"); }, ChildLimit::None, FileFound::Readable, 0},
      {"nothing", [](const std::string&) {}, ChildLimit::None, FileFound::Missing, ENOENT},
      {"a link to nothing", [](const std::string& path) { std::filesystem::create_symlink("nowhere", path); },
       ChildLimit::None, FileFound::Missing, ENOENT},
      {"a folder", [](const std::string& path) { MakeHostile(Hostile::Folder, path); }, ChildLimit::None,
       FileFound::Missing, EEXIST},
      {"a link to /dev/zero", [](const std::string& path) { MakeHostile(Hostile::LinkToDevZero, path); },
       ChildLimit::None, FileFound::Missing, EEXIST},
      {"a file with no descriptor left", [](const std::string& path) { WriteBytes(path, "x"); },
       ChildLimit::NoDescriptorLeft, FileFound::Unreadable, EMFILE},
      {"a file of mode 000", [](const std::string& path) { WriteUnreadable(path, "x"); }, ChildLimit::Unprivileged,
       FileFound::Unreadable, EACCES},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    c.make(dir / "NEWS.001");
    HandOver(dir.path());
    const int status = RunInLimitedChild(c.limit, [&] {
      int error = -1;
      const FileFound found = ProbeFile(dir / "NEWS.001", error);
      // FileExists says yes to a readable file alone.
      if (FileExists(dir / "NEWS.001") != (found == FileFound::Readable)) return 255;
      return static_cast<int>(found) * 100 + error;
    });
    if (NotPossibleHere(status)) continue;
    EXPECT_EQ(DescribeStatus(status), "exit code " + std::to_string(static_cast<int>(c.found) * 100 + c.error))
        << c.what;
  }
}
