/*
 * Checks what is learned about the caller and the host from the files a bulletin board leaves for
 * a door. Each test picks a host type with UseHost, writes that host's files into a temporary
 * directory, reads them through the fixture's two wrappers and compares the facts gathered, or the
 * run-time error raised. UseHost has to come first, because it replaces both the host lines and
 * the facts; whatever a test changes in them is set after it. The helpers build well-formed files,
 * so that a row needs to state just what differs.
 */
#include "door/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "door/host/host_state.h"
#include "door/session/door_exit.h"
#include "door/system/file_operations.h"
#include "tests/test_support.h"

namespace {

// Returns the error number that running body raises; 0 when it raises none.
template <typename Body>
int ErrorRaisedBy(Body body) {
  // Only a DoorError is turned into a number; an exception of another type goes on to the test
  // framework and fails the test.
  try {
    body();
  } catch (const DoorError& error) {
    return static_cast<int>(error.number);
  }
  return 0;
}

// Returns true when the file was read, false when it is missing; raises the
// run-time error that stopped the reading, as the start-up does.
bool Took(const HostFileResult& result) {
  // WrongVersion carries no error and comes back as false, just like Missing, so a test that must
  // tell the two apart calls the reader directly.
  if (result.status == HostFileStatus::Failed) RunTimeError(result.error);
  return result.status == HostFileStatus::Read;
}

// A host directory and what its files said, afresh for one host type.
class HostFilesTest : public ::testing::Test {
 protected:
  // Renews the state in memory but not the directory: files written for an earlier row stay on
  // disk, so a loop has to overwrite or remove them. The lock directory starts out as the host
  // directory, where a test can simply drop a lock file.
  void UseHost(HostType type) {
    ResetHost();
    host = HostLines{};
    host.hostType = type;
    host.hostDirectory = directory.path();
    facts = HostFacts{};
    facts.lockDirectory = directory.path();
  }

  // The leading :: is needed because the member has the same name and hides the free function
  // inside the class.
  bool ReadHostConfig() { return Took(::ReadHostConfig(host, facts)); }
  bool ReadDropFile() { return Took(::ReadDropFile(host, facts)); }

  // Writes a DOOR.SYS of lines with CR LF ends; lines past count are left out.
  void WriteDoorSys(const std::map<int, std::string>& changes, int count = 31, const std::string& name = "DOOR.SYS") {
    // A valid file, keyed by line number counted from 1 as the rows count them. Nearly every value
    // is different, so a field read from the wrong line shows up in the comparison.
    std::map<int, std::string> lines = {
        {1, "COM2:"},
        {2, "2400"},
        {3, "8"},
        {4, "1"},
        {5, "N"},
        {6, "Y"},
        {7, "Y"},
        {8, "Y"},
        {9, "Y"},
        {10, "JOHN SMITH"},
        {11, "SPRINGFIELD"},
        {12, "555-1234"},
        {13, "555-9876"},
        {14, "SECRET"},
        {15, "10"},
        {16, "12"},
        {17, "01/02/93"},
        {18, "3600"},
        {19, "45"},
        {20, "GR"},
        {21, "23"},
        {22, "Y"},
        {23, "1,2,3"},
        {24, "7"},
        {25, "12/31/99"},
        {26, "1234"},
        {27, "Y"},
        {28, "3"},
        {29, "0"},
        {30, "0"},
        {31, "0"},
    };
    // Changes go in before the cut at count, so a changed line past count is not written either.
    for (const auto& [number, text] : changes) lines[number] = text;
    std::string bytes;
    for (int number = 1; number <= count; ++number) bytes += lines[number] + "\r\n";
    WriteBytes(directory / name, bytes);
  }

  TempDirectory directory;
  HostLines host;  // the configuration's host lines
  HostFacts facts;
};

// Overwrites bytes at offset with text, leaving the length as it is.
void Put(std::string& bytes, size_t offset, const std::string& text) { bytes.replace(offset, text.size(), text); }

// Returns a PCBOARD.DAT: line 1 version, line 29 the users file, lines 90-91 the node lines.
std::string PcboardDat(const std::string& version, const std::string& users,
                       const std::vector<std::string>& nodeLines) {
  std::string bytes = version + "\r\nTHE SYSOP\r\n";
  for (int line = 3; line <= 28; ++line) bytes += "x\r\n";
  bytes += users + "\r\n";
  for (int line = 30; line <= 89; ++line) bytes += "y\r\n";
  for (const std::string& line : nodeLines) bytes += line + "\r\n";
  return bytes;
}

// Returns 128 bytes of PCBOARD.SYS for a caller on COM1 at 2400 whose record is recordNumber.
std::string PcboardSys(const std::string& connect, int recordNumber, char port = '1') {
  // Offsets count from 0 and the fields stand at fixed places, so each Put must keep to its
  // field's width. The blanks stand for whatever is not set.
  std::string sys(128, ' ');
  Put(sys, 4, "-1");
  sys[11] = 'Y';
  Put(sys, 13, "38400");
  // Five characters, such as " 2400" or "Local", fill offsets 18 to 22; a longer text would run
  // into the record number at 23.
  Put(sys, 18, connect);
  // Two bytes, low byte first: record 2 is 02 00, 30000 is 30 75 and -1 is ff ff, which reads back
  // as a signed number.
  sys[23] = static_cast<char>(recordNumber & 0xff);
  sys[24] = static_cast<char>((recordNumber >> 8) & 0xff);
  Put(sys, 40, "PASSWORD    ");
  Put(sys, 84, "MARY JONES");
  // 300 is 0x012c, so the bytes are 2c 01; a reader taking the low byte alone would give 44
  // minutes.
  sys[109] = static_cast<char>(300 & 0xff);  // 300 minutes needs both bytes
  sys[110] = static_cast<char>(300 >> 8);
  sys[125] = port;
  return sys;
}

// Returns one 400-byte users record with the given last-call date.
std::string UsersRecord(const std::string& lastDate) {
  // The length matters as much as the fields: records are found by multiplying, so joined records
  // line up only when each is exactly 400 bytes.
  std::string record(400, ' ');
  Put(record, 25, "SHELBYVILLE");
  Put(record, 61, "555-0001");
  Put(record, 74, "555-0002");
  Put(record, 87, lastDate);
  record[98] = 'Y';
  // One unsigned byte: taken as signed, it would read as -56 instead of 200.
  record[107] = static_cast<char>(200);
  record[108] = static_cast<char>(0x34);  // 0x1234 calls
  record[109] = static_cast<char>(0x12);
  record[110] = static_cast<char>(24);
  // Uploads take two bytes, low byte first, and the downloads that follow are stored the same way,
  // 07 00 for 7.
  record[111] = static_cast<char>(0xff);  // -1 uploads: the field is signed
  record[112] = static_cast<char>(0xff);
  record[113] = 7;
  record[114] = 0;
  Put(record, 185, "940630");
  return record;
}

TEST_F(HostFilesTest, DoorSysFillsTheCallerRecord) {
  UseHost(HostType::Gap);
  WriteBytes(directory / "DUMMYLOK.DAT", "");
  WriteDoorSys({});
  ASSERT_TRUE(ReadDropFile());
  const CallerRecord& caller = facts.caller;
  EXPECT_EQ(caller.portNumber, 2);
  EXPECT_EQ(caller.connectSpeed, 2400);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_EQ(caller.portSpeed, 2400);
  EXPECT_TRUE(caller.pageBell);
  EXPECT_EQ(caller.userName, "JOHN SMITH");
  EXPECT_EQ(caller.city, "SPRINGFIELD");
  EXPECT_EQ(caller.homePhone, "555-1234");
  EXPECT_EQ(caller.businessPhone, "555-9876");
  EXPECT_EQ(caller.passwordText, "<Protected>");
  EXPECT_EQ(caller.securityLevel, 10);
  EXPECT_EQ(caller.timesOn, 12);
  EXPECT_EQ(caller.lastDateOn, "01/02/93");
  EXPECT_EQ(caller.minutesAllowed, 45);
  EXPECT_TRUE(caller.graphicsMode);
  EXPECT_EQ(caller.pageLength, 23);
  EXPECT_TRUE(caller.expertMode);
  EXPECT_EQ(caller.subscriptionDate, "12/31/99");
  EXPECT_EQ(caller.uploads, 3);
  EXPECT_EQ(caller.downloads, 0);
  EXPECT_FALSE(facts.NamesNoRemoteCaller());
}

TEST_F(HostFilesTest, DoorSysLineRules) {
  const struct {
    int line;
    const char* text;
    int portNumber, portSpeed;
    bool graphics, expert, onlyLocal;
  } cases[] = {
      {1, "COM0:", 0, 2400, true, true, true},   // no port: all output local
      {1, "COM3:", 3, 2400, true, true, false},  // refused later, when the port is opened
      {1, "COM", 0, 2400, true, true, true},     // no 4th character
      {5, "N", 2, 2400, true, true, false},      // copies the connect speed
      {5, "Y", 2, 19200, true, true, false},     // locked port
      {5, "9600", 2, 9600, true, true, false},  {5, "n", 2, 0, true, true, false},  // only a capital N copies
      {20, "gr", 2, 2400, false, true, false},  {20, "GR ", 2, 2400, false, true, false},
      {20, "NG", 2, 2400, false, true, false},  {22, "YES", 2, 2400, true, false, false},
      {22, "N", 2, 2400, true, false, false},
  };
  for (const auto& c : cases) {
    // Started afresh for each row, so nothing of the last row's caller can make this one pass.
    UseHost(HostType::Gap);
    WriteDoorSys({{c.line, c.text}});
    ASSERT_TRUE(ReadDropFile()) << c.line << " " << c.text;
    EXPECT_EQ(facts.caller.portNumber, c.portNumber) << c.line << " " << c.text;
    EXPECT_EQ(facts.caller.portSpeed, c.portSpeed) << c.line << " " << c.text;
    EXPECT_EQ(facts.caller.graphicsMode, c.graphics) << c.line << " " << c.text;
    EXPECT_EQ(facts.caller.expertMode, c.expert) << c.line << " " << c.text;
    EXPECT_EQ(facts.NamesNoRemoteCaller(), c.onlyLocal) << c.line << " " << c.text;
  }
}

TEST_F(HostFilesTest, DoorSysNodeNeedsALockFile) {
  const struct {
    const char* lockFile;  // nullptr: none
    int node;
  } cases[] = {{nullptr, 0}, {"DUMMYLOK.DAT", 3}, {"DUMMY.LOK", 3}, {"dummy.lok", 3}, {"DUMMY.DAT", 0}};
  for (const auto& c : cases) {
    // A new directory for each row, or the lock file of one row would still be there for the next.
    TempDirectory locks;
    UseHost(HostType::Gap);
    // Must follow UseHost, which points the lock directory back at the host directory.
    facts.lockDirectory = locks.path();
    if (c.lockFile) WriteBytes(locks / c.lockFile, "");
    WriteDoorSys({{4, "3"}});
    ASSERT_TRUE(ReadDropFile());
    EXPECT_EQ(facts.caller.nodeNumber, c.node) << (c.lockFile ? c.lockFile : "no lock file");
  }
}

TEST_F(HostFilesTest, DoorSysIsFoundInAnyCaseAndMissingIsReported) {
  UseHost(HostType::Gap);
  // A missing file is an ordinary answer and raises nothing, unlike one that is cut short.
  EXPECT_FALSE(ReadDropFile());
  WriteDoorSys({{10, "LOWER CASE NAME"}}, 31, "door.sys");
  ASSERT_TRUE(ReadDropFile());
  EXPECT_EQ(facts.caller.userName, "LOWER CASE NAME");
}

// The drop file named on the command line: a folder (found in any case) holding
// it under the host type's name, or the file itself; the host directory then
// holds none, and the host's configuration file is still looked for there.
TEST_F(HostFilesTest, TheDropFileGivenOnTheCommandLineTakesThePlaceOfTheHostDirectorys) {
  UseHost(HostType::Gap);
  // The directory itself gets no DOOR.SYS, so a caller's name can come only from the file that was
  // given.
  mkdir((directory / "node1").c_str(), 0700);
  WriteDoorSys({{10, "NODE ONE CALLER"}}, 31, "node1/door.sys");
  WriteDoorSys({{10, "ELSEWHERE CALLER"}}, 31, "elsewhere.sys");
  const struct {
    std::string given;
    // The expected path uses the folder's name as it is on disk, so NODE1 gives node1. A path that
    // does not exist comes back as given, and an empty one falls back to the host directory.
    std::string path;
    const char* caller;  // nullptr: Missing
  } cases[] = {
      {directory / "node1", directory / "node1/DOOR.SYS", "NODE ONE CALLER"},
      {directory / "NODE1", directory / "node1/DOOR.SYS", "NODE ONE CALLER"},
      {directory / "elsewhere.sys", directory / "elsewhere.sys", "ELSEWHERE CALLER"},
      {directory / "node2", directory / "node2", nullptr},
      {"", directory / "DOOR.SYS", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    UseHost(HostType::Gap);
    // Set after UseHost, which replaces the host lines and would clear it.
    host.dropFile = c.given;
    EXPECT_EQ(DropFilePath(host, "DOOR.SYS"), c.path);
    EXPECT_EQ(ReadDropFile(), c.caller != nullptr);
    if (c.caller) {
      EXPECT_EQ(facts.caller.userName, c.caller);
    }
  }
  // The drop file stands in for the drop file alone: PCBOARD.DAT is still looked for in the host
  // directory and not in node1.
  UseHost(HostType::Pcboard);
  host.dropFile = directory / "node1";
  EXPECT_EQ(HostFilePath(host, "PCBOARD.DAT"), directory / "PCBOARD.DAT");
}

TEST_F(HostFilesTest, DoorSysLinesEndingInLineFeedsOnly) {
  UseHost(HostType::Gap);
  std::string bytes;
  for (int line = 1; line <= 31; ++line)
    bytes += (line == 10 ? std::string("LINUX HOST") : std::to_string(line)) + "\n";
  WriteBytes(directory / "DOOR.SYS", bytes);
  ASSERT_TRUE(ReadDropFile());
  EXPECT_EQ(facts.caller.userName, "LINUX HOST");
  EXPECT_EQ(facts.caller.minutesAllowed, 19);
}

// A drop file with lines changed (line number → text) and cut after lines, and the run-time error it raises (0: none).
struct DamagedDropFile {
  // Shared by the DOOR.SYS and door32.sys tests. Error 62 means the file ended before a line that
  // was needed, error 6 that a number does not fit its field.
  const char* what;
  std::map<int, std::string> changes;
  int lines;
  int error;
};

// All 31 lines must be there: 30 still give error 62. Numbers are rounded before the range is
// checked, with halves going to the even neighbour, so 32766.5 becomes 32766 and fits, while
// 32767.5 becomes 32768 and overflows. Speeds have 32 bits, level and minutes 16.
TEST_F(HostFilesTest, DoorSysCutShortOrOverflowingRaisesTheRunTimeError) {
  const DamagedDropFile cases[] = {
      {"ends at line 20", {}, 20, 62},
      {"ends at line 30", {}, 30, 62},
      {"empty", {}, 0, 62},
      {"huge connect speed", {{2, "99999999999999999999"}}, 31, 6},
      {"connect speed past 32 bits", {{2, "2147483648"}}, 31, 6},
      {"level past 16 bits", {{15, "32768"}}, 31, 6},
      {"minutes below 16 bits", {{19, "-32769"}}, 31, 6},
      {"level at the 16-bit limit", {{15, "32767"}}, 31, 0},
      {"rounded into range", {{15, "32766.5"}}, 31, 0},  // halves go to the even 32766
      {"rounded out of range", {{15, "32767.5"}}, 31, 6},
  };
  for (const auto& c : cases) {
    UseHost(HostType::Gap);
    WriteDoorSys(c.changes, c.lines);
    EXPECT_EQ(ErrorRaisedBy([this] { ReadDropFile(); }), c.error) << c.what;
  }
}

// The name is the first 16 bytes of the file. One ending NUL is taken off, then the blanks before
// it; a name that fills all 16 bytes has no NUL and is kept whole.
TEST_F(HostFilesTest, GapConfigNamesLoseTheirEndingNulAndBlanks) {
  const struct {
    std::string field;
    std::string name;
  } cases[] = {
      {std::string("TENLETTERS     ") + '\0', "TENLETTERS"},
      {std::string("FIFTEENLETTERSX") + '\0', "FIFTEENLETTERSX"},
      {"SIXTEENLETTERSXY", "SIXTEENLETTERSXY"},
      {std::string("A\0B             ", 16), std::string("A\0B", 3)},  // an inner NUL stays
  };
  for (const auto& c : cases) {
    UseHost(HostType::Gap);
    // Filled with z and not blanks, so a reader going past the end of a field would bring visible
    // letters along.
    std::string cnf(300, 'z');
    cnf.replace(0, 16, c.field);
    // 14 characters, 11 blanks and the NUL make the 26 bytes of the field at 232. A wrong total
    // would change the length of the whole file.
    std::string locks = std::string("/var/bbs/locks") + std::string(11, ' ') + '\0';
    cnf.replace(232, 26, locks);
    WriteBytes(directory / "GAPBBS.CNF", cnf);
    ASSERT_TRUE(ReadHostConfig());
    EXPECT_EQ(facts.sysopName, c.name);
    EXPECT_EQ(facts.lockDirectory, "/var/bbs/locks");
  }
}

TEST_F(HostFilesTest, GapConfigMissingOrShort) {
  UseHost(HostType::Gap);
  EXPECT_FALSE(ReadHostConfig());
  // The lock directory field ends at 232 + 26 = 258 bytes, so 257 is one too few. The lower-case
  // name shows that this file, too, is found in any case.
  WriteBytes(directory / "gapbbs.cnf", std::string(257, ' '));
  EXPECT_EQ(ErrorRaisedBy([this] { ReadHostConfig(); }), 62);
}

TEST_F(HostFilesTest, PcboardDatVersionAndNodeLines) {
  const struct {
    const char* version;
    std::vector<std::string> nodeLines;
    int node;
    int error;
    bool ends;
  } cases[] = {
      {"PCBoard Version 14.5", {"0"}, 0, 0, false},  // reading stops after line 90
      {"PCBoard Version 14.5", {"-1", "2"}, 2, 0, false},
      {"14", {"1", "7"}, 7, 0, false},
      {"PCBoard Version 14.5", {"0 "}, 0, 62, false},  // not exactly "0": line 91 is needed
      {"PCBoard Version 14.5", {}, 0, 62, false},      // ends before line 90
      {"PCBoard Version 14.5", {"-1", "40000"}, 0, 6, false},
      {"PCBoard Version 15.0", {"0"}, 0, 0, true},  // no "14" anywhere in the line
  };
  for (const auto& c : cases) {
    UseHost(HostType::Pcboard);
    WriteBytes(directory / "PCBOARD.DAT", PcboardDat(c.version, "/bbs/USERS", c.nodeLines));
    // The free function and not the fixture's wrapper, which would raise the error and report a
    // wrong version as plain false.
    const HostFileResult read = ::ReadHostConfig(host, facts);
    EXPECT_NE(read.status, HostFileStatus::Missing) << c.version;
    EXPECT_EQ(static_cast<int>(read.error), c.error) << c.version;
    EXPECT_EQ(read.status == HostFileStatus::WrongVersion, c.ends) << c.version;
    // The facts are compared only after a complete reading; a failed one promises nothing about
    // them.
    if (c.error == 0 && !c.ends) {
      EXPECT_EQ(facts.caller.nodeNumber, c.node) << c.version;
      EXPECT_EQ(facts.sysopName, "THE SYSOP");
      EXPECT_EQ(facts.usersFile, "/bbs/USERS");
    }
  }
  UseHost(HostType::Pcboard);
  // The last row's file is still on disk, since UseHost leaves the directory alone.
  RemoveFile(directory / "PCBOARD.DAT");
  EXPECT_FALSE(ReadHostConfig());
}

// The caller comes from two places: name, speeds, port and minutes from PCBOARD.SYS, the rest from
// the users record whose number it carries.
TEST_F(HostFilesTest, PcboardSysAndTheUsersRecord) {
  UseHost(HostType::Pcboard);
  // Set by hand because no PCBOARD.DAT is read here, which would otherwise name this file.
  facts.usersFile = directory / "USERS";
  // Records count from 1, so number 2 starts at byte 400. The first record has another date:
  // reading it by mistake would give 01/01/80.
  WriteBytes(facts.usersFile, UsersRecord("800101") + UsersRecord("891231"));
  WriteBytes(directory / "PCBOARD.SYS", PcboardSys(" 2400", 2) + "rest of the file is not read");
  ASSERT_TRUE(ReadDropFile());
  const CallerRecord& caller = facts.caller;
  EXPECT_EQ(caller.portNumber, 1);
  EXPECT_EQ(caller.connectSpeed, 2400);
  EXPECT_EQ(caller.portSpeed, 38400);
  EXPECT_TRUE(caller.pageBell);
  EXPECT_EQ(caller.userName, "MARY JONES");
  EXPECT_EQ(caller.minutesAllowed, 300);
  EXPECT_TRUE(caller.graphicsMode);
  EXPECT_EQ(caller.passwordText, "<Protected>");
  EXPECT_EQ(caller.city, "SHELBYVILLE");
  // The business phone stands before the home phone in the record, at 61 and 74, the other way
  // round from DOOR.SYS.
  EXPECT_EQ(caller.businessPhone, "555-0001");
  EXPECT_EQ(caller.homePhone, "555-0002");
  EXPECT_EQ(caller.lastDateOn, "12/31/89");
  EXPECT_TRUE(caller.expertMode);
  EXPECT_EQ(caller.securityLevel, 200);
  EXPECT_EQ(caller.timesOn, 0x1234);
  EXPECT_EQ(caller.pageLength, 24);
  EXPECT_EQ(caller.uploads, -1);
  EXPECT_EQ(caller.downloads, 7);
  EXPECT_EQ(caller.subscriptionDate, "06/30/94");
  EXPECT_FALSE(facts.NamesNoRemoteCaller());
}

// "Local" in the speed field outweighs the port character: even with port 1 or 2 the caller has no
// port and no speed.
TEST_F(HostFilesTest, PcboardSysLocalMeansNoPort) {
  for (char port : {'0', '1', '2'}) {
    UseHost(HostType::Pcboard);
    WriteBytes(directory / "PCBOARD.SYS", PcboardSys("Local", 1, port));
    ASSERT_TRUE(ReadDropFile());
    EXPECT_EQ(facts.caller.portNumber, 0);
    EXPECT_EQ(facts.caller.connectSpeed, 0);
    EXPECT_TRUE(facts.NamesNoRemoteCaller());
  }
}

// A record that cannot be found is no error: the drop file still counts as read, the name from
// PCBOARD.SYS stays, and the fields of the users record keep their empty values. The file holds
// two records, so 3 is the first number past its end.
TEST_F(HostFilesTest, UsersRecordOutOfRangeLeavesItsFieldsEmpty) {
  const struct {
    const char* what;
    int recordNumber;
    bool usersFileThere;
  } cases[] = {
      {"record 0", 0, true},         {"record -1", -1, true},
      {"one past the end", 3, true}, {"far past the end", 30000, true},
      {"no users file", 1, false},
  };
  for (const auto& c : cases) {
    UseHost(HostType::Pcboard);
    facts.usersFile = directory / "USERS";
    // The last row has to remove the file that the rows before it wrote.
    if (c.usersFileThere) WriteBytes(facts.usersFile, UsersRecord("891231") + UsersRecord("891231"));
    else RemoveFile(facts.usersFile);
    WriteBytes(directory / "PCBOARD.SYS", PcboardSys(" 9600", c.recordNumber));
    ASSERT_TRUE(ReadDropFile()) << c.what;
    EXPECT_EQ(facts.caller.userName, "MARY JONES") << c.what;
    EXPECT_EQ(facts.caller.city, "") << c.what;
    EXPECT_EQ(facts.caller.lastDateOn, "") << c.what;
    EXPECT_EQ(facts.caller.timesOn, 0) << c.what;
    EXPECT_EQ(facts.caller.pageLength, 0) << c.what;
  }
}

TEST_F(HostFilesTest, PcboardSysMissingOrShort) {
  UseHost(HostType::Pcboard);
  EXPECT_FALSE(ReadDropFile());
  // One byte short of 128. The port at offset 125 is still there, so this shows that the full
  // length is demanded and not just the fields in use.
  WriteBytes(directory / "PCBOARD.SYS", PcboardSys(" 2400", 1).substr(0, 127));
  EXPECT_EQ(ErrorRaisedBy([this] { ReadDropFile(); }), 62);
}

TEST_F(HostFilesTest, LocalModeReadsNothing) {
  UseHost(HostType::Local);
  // A directory that does not exist: had either reader looked for a file there, it would have
  // reported it missing and returned false.
  host.hostDirectory = directory / "no such directory";
  EXPECT_TRUE(ReadHostConfig());
  EXPECT_TRUE(ReadDropFile());
  EXPECT_EQ(facts.caller.userName, "LOCAL SYSOP");
  EXPECT_EQ(facts.caller.passwordText, "<Protected>");
  EXPECT_EQ(facts.caller.minutesAllowed, 60);
  EXPECT_TRUE(facts.caller.graphicsMode);
  EXPECT_EQ(facts.caller.portNumber, 0);
  EXPECT_EQ(facts.caller.pageLength, 0);
  EXPECT_EQ(facts.caller.nodeNumber, 0);
  EXPECT_EQ(facts.caller.city, "");
  EXPECT_EQ(facts.sysopName, "");
  EXPECT_TRUE(facts.NamesNoRemoteCaller());
}

// Writes a door32.sys (the lower-case name Linux boards use) of lines with CR LF ends; lines past count are left out.
void WriteDoor32Sys(const TempDirectory& directory, const std::map<int, std::string>& changes, int count = 11) {
  std::map<int, std::string> lines = {{1, "2"},  {2, "7"},           {3, "115200"}, {4, "Some BBS 1.0"},
                                      {5, "42"}, {6, "Jane Caller"}, {7, "JC"},     {8, "100"},
                                      {9, "55"}, {10, "1"},          {11, "3"}};
  for (const auto& [number, text] : changes) lines[number] = text;
  std::string bytes;
  for (int number = 1; number <= count; ++number) bytes += lines[number] + "\r\n";
  WriteBytes(directory / "door32.sys", bytes);
}

TEST_F(HostFilesTest, Door32SysFillsTheCallerRecordAndTheConnection) {
  UseHost(HostType::Door32);
  EXPECT_TRUE(ReadHostConfig()) << "there is no host configuration file to read";
  WriteDoor32Sys(directory, {});
  ASSERT_TRUE(ReadDropFile());
  const CallerRecord& caller = facts.caller;
  EXPECT_EQ(facts.connection, Door32Connection::Telnet);
  EXPECT_EQ(facts.connectionFd, 7);
  EXPECT_EQ(caller.connectSpeed, 115200);
  EXPECT_EQ(caller.portSpeed, 115200);
  EXPECT_EQ(caller.userName, "Jane Caller") << "the real name, not the alias";
  EXPECT_EQ(caller.securityLevel, 100);
  EXPECT_EQ(caller.minutesAllowed, 55);
  EXPECT_TRUE(caller.graphicsMode);
  EXPECT_EQ(caller.nodeNumber, 3) << "no lock file is asked for";
  EXPECT_EQ(caller.passwordText, "<Protected>");
  // The file has no line for the page length, so this 23 is a fixed value.
  EXPECT_EQ(caller.pageLength, 23);
  // The port stays 0 although the caller is remote. For this host type the kind of connection
  // tells whether anyone is on the line, as the last check here confirms.
  EXPECT_EQ(caller.portNumber, 0);
  // What the file does not carry stays as local mode leaves it.
  EXPECT_EQ(caller.city, "");
  EXPECT_EQ(caller.homePhone, "");
  EXPECT_EQ(caller.businessPhone, "");
  EXPECT_EQ(caller.lastDateOn, "");
  EXPECT_EQ(caller.subscriptionDate, "");
  EXPECT_EQ(caller.timesOn, 0);
  EXPECT_EQ(caller.uploads, 0);
  EXPECT_EQ(caller.downloads, 0);
  EXPECT_FALSE(caller.expertMode);
  EXPECT_FALSE(caller.pageBell);
  EXPECT_EQ(facts.sysopName, "");
  EXPECT_FALSE(facts.NamesNoRemoteCaller());
}

// Only connection 0 means local; even the unknown type 5 counts as a remote caller. Any emulation
// above 0 gives graphics, while 0 and negative numbers do not.
TEST_F(HostFilesTest, Door32SysLineRules) {
  const struct {
    const char* what;
    std::map<int, std::string> changes;
    bool localOnly, graphics;
    int32_t speed;
  } cases[] = {
      {"connection 0 is local, its blank speed 0", {{1, "0"}, {2, "0"}, {3, ""}}, true, true, 0},
      {"connection 1 is a serial caller", {{1, "1"}, {3, "38400"}}, false, true, 38400},
      {"emulation 0 is plain", {{10, "0"}}, false, false, 115200},
      {"emulation 2 and above are graphics", {{10, "4"}}, false, true, 115200},
      {"a negative emulation is plain", {{10, "-1"}}, false, false, 115200},
      {"a connection type no host writes still needs a line", {{1, "5"}}, false, true, 115200},
      {"long text lines are kept whole", {{4, std::string(300, 'S')}, {7, std::string(300, 'A')}}, false, true, 115200},
  };
  for (const auto& c : cases) {
    UseHost(HostType::Door32);
    WriteDoor32Sys(directory, c.changes);
    ASSERT_TRUE(ReadDropFile()) << c.what;
    EXPECT_EQ(facts.NamesNoRemoteCaller(), c.localOnly) << c.what;
    EXPECT_EQ(facts.caller.graphicsMode, c.graphics) << c.what;
    EXPECT_EQ(facts.caller.connectSpeed, c.speed) << c.what;
  }
}

TEST_F(HostFilesTest, Door32SysMissingCutShortOrOverflowing) {
  UseHost(HostType::Door32);
  // Asked before the loop writes the first file, while the directory is still empty.
  EXPECT_FALSE(ReadDropFile());
  const DamagedDropFile cases[] = {
      {"empty", {}, 0, 62},
      {"ends at line 10", {}, 10, 62},
      {"connection type past 16 bits", {{1, "65538"}}, 11, 6},
      {"descriptor past 32 bits", {{2, "4294967303"}}, 11, 6},
      {"speed past 32 bits", {{3, "99999999999999999999"}}, 11, 6},
      {"level past 16 bits", {{8, "32768"}}, 11, 6},
      {"minutes past 16 bits", {{9, "40000"}}, 11, 6},
      {"emulation past 16 bits", {{10, "70000"}}, 11, 6},
      {"node past 16 bits", {{11, "-32769"}}, 11, 6},
      {"the unused lines are never numbers", {{4, "99999999999999999999"}, {5, "99999999999999999999"}}, 11, 0},
  };
  for (const auto& c : cases) {
    UseHost(HostType::Door32);
    WriteDoor32Sys(directory, c.changes, c.lines);
    EXPECT_EQ(ErrorRaisedBy([this] { ReadDropFile(); }), c.error) << c.what;
  }
}

}  // namespace

// Returns lines joined with the line ends of ends, taken in turn (the last line's end too).
std::string WithLineEnds(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
  std::string bytes;
  // With three ends, the 4th line starts again at the first. No line may be empty here: a CR, an
  // empty line and an LF would join into a single CR LF and lose a line.
  for (size_t i = 0; i < lines.size(); ++i) bytes += lines[i] + ends[i % ends.size()];
  return bytes;
}

TEST_F(HostFilesTest, HostTextFilesTakeCrLfLfAndCrAlike) {
  std::vector<std::string> doorSys;
  for (int line = 1; line <= 31; ++line) doorSys.push_back(std::to_string(line));
  doorSys[0] = "COM1:";
  doorSys[9] = "MIXED CALLER";
  doorSys[18] = "33";
  std::vector<std::string> pcboardDat = {"PCBoard Version 14.5", "THE SYSOP"};
  for (int line = 3; line <= 89; ++line) pcboardDat.push_back(line == 29 ? "/bbs/USERS" : "x");
  pcboardDat.insert(pcboardDat.end(), {"-1", "4"});
  const std::vector<std::string> door32Sys = {"2",  "7",   "115200", "BOARD", "12", "Mixed Caller",
                                              "MC", "100", "55",     "1",     "3"};
  // Line ends as a sysop's editor or a sed edit may leave them.
  const std::vector<std::vector<std::string>> endings = {
      {"\n", "\n", "\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n"},
      {"\r\n", "\n", "\r"},
      {"\r"},
      {"\n", "\r"},
  };
  for (const auto& ends : endings) {
    SCOPED_TRACE(testing::PrintToString(ends));
    // The three files have different names and can share the directory; the host type alone
    // decides which of them is read.
    UseHost(HostType::Gap);
    WriteBytes(directory / "DOOR.SYS", WithLineEnds(doorSys, ends));
    ASSERT_TRUE(ReadDropFile());
    EXPECT_EQ(facts.caller.portNumber, 1);
    EXPECT_EQ(facts.caller.userName, "MIXED CALLER");
    EXPECT_EQ(facts.caller.minutesAllowed, 33);

    UseHost(HostType::Pcboard);
    WriteBytes(directory / "PCBOARD.DAT", WithLineEnds(pcboardDat, ends));
    ASSERT_TRUE(ReadHostConfig());
    EXPECT_EQ(facts.sysopName, "THE SYSOP");
    EXPECT_EQ(facts.usersFile, "/bbs/USERS");
    EXPECT_EQ(facts.caller.nodeNumber, 4);

    UseHost(HostType::Door32);
    // Upper case here and lower case in WriteDoor32Sys: either name is found.
    WriteBytes(directory / "DOOR32.SYS", WithLineEnds(door32Sys, ends));
    ASSERT_TRUE(ReadDropFile());
    EXPECT_EQ(facts.caller.userName, "Mixed Caller");
    EXPECT_EQ(facts.caller.minutesAllowed, 55);
    EXPECT_EQ(facts.caller.nodeNumber, 3);
  }
}
