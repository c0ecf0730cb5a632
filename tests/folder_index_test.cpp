#include "door/system/folder_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/replacement_files.h"
#include "file_watchers.h"
#include "test_support.h"

// Inside a scope the folder is read once: looking names up, in any case,
// costs no call to the system, and a missing name costs one exact probe.
TEST(FolderIndexTest, AnIndexedFolderIsReadOnceAndLookupsCostNothing) {
  TempDirectory dir;
  for (int n = 1; n <= 300; ++n) WriteBytes(dir / ("News." + std::to_string(n)), "x");
  FolderIndexScope scope;
  EXPECT_EQ(FindExisting(dir / "NEWS.1"), dir / "News.1");  // reads the folder
  const SystemCallCounter counted;
  for (int n = 1; n <= 300; ++n)
    EXPECT_EQ(FindExisting(dir / ("news." + std::to_string(n))), dir / ("News." + std::to_string(n)));
  EXPECT_EQ(PathForWriting(dir / "NEWSG.1"), dir / "NEWSG.1");
  EXPECT_EQ(counted.Calls(), 0);
  EXPECT_EQ(FindExisting(dir / "NEWS.301"), "");
  EXPECT_EQ(counted.Calls(), 1);
}

// The index follows what the run itself renames, creates and removes, and
// what another process does meanwhile: an exact name it made is found, and a
// name it took away is looked for afresh when the operation on it fails.
TEST(FolderIndexTest, TheIndexFollowsTheRunAndNoticesOtherProcesses) {
  TempDirectory dir;
  WriteBytes(dir / "a.001", "one");
  WriteBytes(dir / "a.002", "two");
  FolderIndexScope scope;
  ASSERT_EQ(FindExisting(dir / "A.001"), dir / "a.001");

  EXPECT_TRUE(RenameWithoutReplacing(dir / "A.002", dir / "A.003"));
  EXPECT_EQ(FindExisting(dir / "a.002"), "");
  EXPECT_EQ(FindExisting(dir / "a.003"), dir / "A.003");
  EXPECT_FALSE(RenameWithoutReplacing(dir / "A.001", dir / "a.003"));  // the moved name, in another case
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(RemoveFile(dir / "A.003"));
  EXPECT_EQ(FindExisting(dir / "a.003"), "");
  ReplacementFile news;
  ASSERT_TRUE(news.Open(dir / "News.Txt"));
  ASSERT_TRUE(news.WriteLine("new"));
  ASSERT_TRUE(news.Commit());
  EXPECT_EQ(FindExisting(dir / "NEWS.TXT"), dir / "News.Txt");

  WriteBytes(dir / "B.001", "made elsewhere");
  EXPECT_EQ(FindExisting(dir / "B.001"), dir / "B.001");
  EXPECT_EQ(FindExisting(dir / "b.001"), dir / "B.001");  // taken into the index by the exact probe
  std::filesystem::remove(dir / "a.001");
  WriteBytes(dir / "A.001", "replaced elsewhere");
  const int fd = OpenRegularFile(dir / "a.001", O_RDONLY);  // the index's a.001 is gone: read again
  ASSERT_GE(fd, 0);
  char text[32] = {};
  EXPECT_EQ(read(fd, text, sizeof text), 18);
  EXPECT_STREQ(text, "replaced elsewhere");
  close(fd);
  std::filesystem::remove(dir / "A.001");
  EXPECT_FALSE(RemoveFile(dir / "a.001"));
}

// Without a scope nothing is kept: a name another process makes in another case is found at once.
TEST(FolderIndexTest, OutsideAScopeEveryLookupSeesTheFolderAsItIs) {
  TempDirectory dir;
  WriteBytes(dir / "a.001", "x");
  {
    FolderIndexScope scope;
    EXPECT_EQ(FindExisting(dir / "A.002"), "");
  }
  WriteBytes(dir / "a.002", "y");
  EXPECT_EQ(FindExisting(dir / "A.002"), dir / "a.002");
}
