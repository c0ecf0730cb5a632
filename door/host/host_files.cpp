#include "door/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "door/host/host_types.h"
#include "door/port/port.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/program_end.h"
#include "door/system/files.h"
#include "door/system/numbers.h"
#include "door/system/text_reader.h"

namespace {

constexpr size_t kGapConfigBytes = 258;
constexpr size_t kPcboardSysBytes = 128;
constexpr long long kUsersRecordBytes = 400;
constexpr int kDoorSysLines = 31;
constexpr int kDoor32SysLines = 11;
// DOOR32.SYS carries no page length; a remote caller's screen is taken as 24 lines.
constexpr int16_t kDoor32PageLength = 23;

template <typename Field>
Field Whole(std::string_view text) {
  return static_cast<Field>(
      FieldValue(text, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max()));
}

// Returns the next line of file; a file that ends first is error 62.
std::string NextLine(TextLineReader& file) {
  std::string line;
  if (!file.ReadLine(line)) RunTimeError(62);
  return line;
}

// Opens name for reading; a file that vanished since it was found is error 53.
int OpenForReading(const std::string& name) {
  int fd = OpenRegularFile(name, O_RDONLY);
  if (fd < 0) RunTimeError(53);
  return fd;
}

// Reads up to count bytes at offset of fd; returns what was read (short at the end of the file).
std::string ReadAt(int fd, long long offset, size_t count) {
  std::string bytes(count, '\0');
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      RunTimeError(57);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Returns the first count bytes of name; a shorter file is error 62.
std::string ReadHead(const std::string& name, size_t count) {
  int fd = OpenForReading(name);
  std::string bytes = ReadAt(fd, 0, count);
  close(fd);
  if (bytes.size() < count) RunTimeError(62);
  return bytes;
}

}  // namespace

void ReadGapbbsCnf(const std::string& name) {
  const std::string bytes = ReadHead(name, kGapConfigBytes);
  door.sysopName = NameField(std::string_view(bytes).substr(0, 16));
  door.lockDirectory = NameField(std::string_view(bytes).substr(232, 26));
}

void ReadPcboardDat(const std::string& name) {
  TextLineReader file;
  if (!file.Open(name)) RunTimeError(53);
  if (NextLine(file).find("14") == std::string::npos) {
    file.Close();
    LocalWrite("\r\nWrong Version Of PCBOARD.DAT!\r\n");
    LogLine("Wrong Version Of PCBOARD.DAT!");
    EndProgram();
  }
  door.sysopName = NextLine(file);
  for (int line = 3; line <= 28; ++line) NextLine(file);
  door.usersFile = NextLine(file);
  for (int line = 30; line <= 89; ++line) NextLine(file);
  if (NextLine(file) == "0") {
    door.caller.nodeNumber = 0;
    return;
  }
  door.caller.nodeNumber = Whole<int16_t>(NextLine(file));
}

void ReadDoorSys(const std::string& name) {
  TextLineReader file;
  if (!file.Open(name)) RunTimeError(53);
  CallerRecord& caller = door.caller;
  for (int number = 1; number <= kDoorSysLines; ++number) {
    std::string line = NextLine(file);
    switch (number) {
      case 1:
        caller.portNumber = Whole<int16_t>(line.size() >= 4 ? line.substr(3, 1) : std::string());
        break;
      case 2:
        caller.connectSpeed = Whole<int32_t>(line);
        break;
      case 4:
        caller.nodeNumber = Whole<int16_t>(line);
        if (!FileExists(door.lockDirectory + "/DUMMYLOK.DAT") && !FileExists(door.lockDirectory + "/DUMMY.LOK"))
          caller.nodeNumber = 0;
        break;
      case 5:
        if (!line.empty() && line[0] == 'N') caller.portSpeed = caller.connectSpeed;
        else if (!line.empty() && line[0] == 'Y') caller.portSpeed = 19200;
        else caller.portSpeed = Whole<int32_t>(line);
        break;
      case 8:
        caller.pageBell = !line.empty() && line[0] == 'Y';
        break;
      case 10:
        caller.userName = line;
        break;
      case 11:
        caller.city = line;
        break;
      case 12:
        caller.homePhone = line;
        break;
      case 13:
        caller.businessPhone = line;
        break;
      case 15:
        caller.securityLevel = Whole<int16_t>(line);
        break;
      case 16:
        caller.timesOn = Whole<int32_t>(line);
        break;
      case 17:
        caller.lastDateOn = line;
        break;
      case 19:
        caller.minutesAllowed = Whole<int16_t>(line);
        break;
      case 20:
        caller.graphicsMode = line == "GR";
        break;
      case 21:
        caller.pageLength = Whole<int16_t>(line);
        break;
      case 22:
        caller.expertMode = line == "Y";
        break;
      case 25:
        caller.subscriptionDate = line;
        break;
      case 28:
        caller.uploads = Whole<int32_t>(line);
        break;
      case 29:
        caller.downloads = Whole<int32_t>(line);
        break;
      default:  // 3, 6, 7, 9, 14 (the password), 18, 23, 24, 26, 27, 30, 31: not used
        break;
    }
  }
}

namespace {

// Returns the user record number after reading PCBOARD.SYS's fields in their order.
int ReadPcboardSysFields(const std::string& bytes) {
  std::string_view sys(bytes);
  CallerRecord& caller = door.caller;
  caller.portNumber = Whole<int16_t>(sys.substr(125, 1));
  if (sys.substr(18, 5) == "Local") caller.portNumber = 0;
  else caller.connectSpeed = Whole<int32_t>(sys.substr(18, 5));
  caller.portSpeed = Whole<int32_t>(sys.substr(13, 5));
  caller.pageBell = sys.substr(4, 2) == "-1";
  caller.userName = FixedText(sys.substr(84, 25));
  caller.minutesAllowed = Integer16At(sys, 109);
  caller.graphicsMode = sys[11] == 'Y';
  return Integer16At(sys, 23);
}

// Takes the caller's users record when the file holds it whole; otherwise the fields stay empty.
void ReadUsersRecord(int recordNumber) {
  if (recordNumber <= 0 || !FileExists(door.usersFile)) return;
  int fd = OpenForReading(door.usersFile);
  std::string record = ReadAt(fd, (recordNumber - 1) * kUsersRecordBytes, kUsersRecordBytes);
  close(fd);
  if (record.size() < kUsersRecordBytes) return;
  std::string_view user(record);
  CallerRecord& caller = door.caller;
  caller.city = FixedText(user.substr(25, 24));
  caller.businessPhone = FixedText(user.substr(61, 13));
  caller.homePhone = FixedText(user.substr(74, 13));
  caller.lastDateOn = SixDigitDate(user.substr(87, 6));
  caller.expertMode = user[98] == 'Y';
  caller.securityLevel = static_cast<unsigned char>(user[107]);
  caller.timesOn = Integer16At(user, 108);
  caller.pageLength = static_cast<unsigned char>(user[110]);
  caller.uploads = Integer16At(user, 111);
  caller.downloads = Integer16At(user, 113);
  caller.subscriptionDate = SixDigitDate(user.substr(185, 6));
}

}  // namespace

long long FieldValue(std::string_view text, long long low, long long high) {
  double value = NumericValue(text);
  // Compared before rounding as well, so that a value past long long cannot wrap.
  if (!(value > static_cast<double>(low) - 1.0 && value < static_cast<double>(high) + 1.0)) RunTimeError(6);
  long long whole = RoundHalfEven(value);
  if (whole < low || whole > high) RunTimeError(6);
  return whole;
}

std::string FixedText(std::string_view field) {
  size_t end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(field.substr(0, end + 1));
}

std::string NameField(std::string_view field) {
  std::string text(field);
  if (!text.empty() && text.back() == '\0') text.back() = ' ';
  return FixedText(text);
}

std::string SixDigitDate(std::string_view field) {
  std::string date(field);
  date.resize(6, ' ');
  return date.substr(2, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 2);
}

int16_t Integer16At(std::string_view bytes, size_t offset) {
  unsigned low = static_cast<unsigned char>(bytes[offset]);
  unsigned high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

void ReadPcboardSys(const std::string& name) {
  ReadUsersRecord(ReadPcboardSysFields(ReadHead(name, kPcboardSysBytes)));
}

void ReadDoor32Sys(const std::string& name) {
  TextLineReader file;
  if (!file.Open(name)) RunTimeError(53);
  CallerRecord& caller = door.caller;
  for (int number = 1; number <= kDoor32SysLines; ++number) {
    std::string line = NextLine(file);
    switch (number) {
      case 1:
        door.connectionType = Whole<int16_t>(line);
        break;
      case 2:
        door.connectionFd = Whole<int32_t>(line);
        break;
      case 3:
        caller.connectSpeed = Whole<int32_t>(line);
        caller.portSpeed = caller.connectSpeed;
        break;
      case 6:
        caller.userName = line;
        break;
      case 8:
        caller.securityLevel = Whole<int16_t>(line);
        break;
      case 9:
        caller.minutesAllowed = Whole<int16_t>(line);
        break;
      case 10:
        caller.graphicsMode = Whole<int16_t>(line) >= 1;  // 0 ASCII; ANSI, AVATAR, RIP all take ANSI
        break;
      case 11:
        caller.nodeNumber = Whole<int16_t>(line);
        break;
      default:  // 4 the board's software, 5 the user record number, 7 the alias: not used
        break;
    }
  }
  caller.pageLength = kDoor32PageLength;
  caller.portNumber = 0;  // no COM port: the connection is the caller's line
}

int OpenComPort() {
  if (PortOpen(door.caller.portNumber, door.caller.portSpeed) != 0) return 1;
  if (PortSetFormat(0, 8) != 0) {
    PortClose();
    return 1;
  }
  return 0;
}

int UseHandedConnection() {
  if (door.connectionType == 1) return PortUseConnection(door.connectionFd, HandedConnection::Serial);
  if (door.connectionType == 2) return PortUseConnection(door.connectionFd, HandedConnection::Telnet);
  return 1;
}

void SetLocalCaller(const std::string&) {
  door.caller.userName = "LOCAL SYSOP";
  door.caller.minutesAllowed = 60;
  door.caller.graphicsMode = true;
  door.caller.portNumber = 0;
}

std::string HostFilePath(const std::string& name) { return door.host.hostDirectory + "/" + name; }

bool ReadHostConfig() {
  const HostFiles& host = HostFilesOf(door.host.hostType);
  if (host.configFile == nullptr) return true;
  const std::string name = HostFilePath(host.configFile);
  if (!FileExists(name)) return false;
  host.readConfigFile(name);
  return true;
}

bool ReadDropFile() {
  door.caller.passwordText = "<Protected>";
  const HostFiles& host = HostFilesOf(door.host.hostType);
  std::string name;
  if (host.dropFile != nullptr) {
    name = HostFilePath(host.dropFile);
    if (!FileExists(name)) return false;
  }
  host.readDropFile(name);
  door.localOnly = door.caller.portNumber == 0 && door.connectionType == 0;
  return true;
}
