#include "door/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <limits>
#include <optional>
#include <span>

#include "door/host/host_fields.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/text_reader.h"

namespace {

using Error = RunTimeErrorNumber;

constexpr size_t kGapbbsCnfBytes = 258;
constexpr size_t kPcboardSysBytes = 128;
constexpr size_t kUsersRecordBytes = 400;
constexpr int kPcboardDatLines = 91;
constexpr int kPcboardNodeSwitchLine = 90;
constexpr int kDoorSysLines = 31;
constexpr int kDoor32SysLines = 11;
constexpr int32_t kLockedPortSpeed = 19200;
// DOOR32.SYS carries no page length; a remote caller's screen is taken as 24 lines.
constexpr int16_t kDoor32PageLength = 23;

constexpr HostFileResult kRead{};

HostFileResult Failed(Error error) { return {HostFileStatus::Failed, error}; }

// The field of the caller record, or of the facts themselves, that field names.
template <typename Field>
Field& FieldOf(HostFacts& facts, Field CallerRecord::*field) {
  return facts.caller.*field;
}
template <typename Field>
Field& FieldOf(HostFacts& facts, Field HostFacts::*field) {
  return facts.*field;
}

// Sets whole to the number that text starts with; false, whole untouched, when it does not fit.
template <typename Whole>
bool TakeWhole(std::string_view text, Whole& whole) {
  const std::optional<long long> value =
      FieldValue(text, std::numeric_limits<Whole>::min(), std::numeric_limits<Whole>::max());
  if (!value) return false;
  whole = static_cast<Whole>(*value);
  return true;
}

// How a line of a text host file, or a field of a binary one, fills the
// facts; returns the run-time error it raises, None when taken.
using Take = Error (*)(std::string_view text, HostFacts& facts);

// The field set to what convert makes of the text; never an error.
template <auto field, auto convert>
Error Converted(std::string_view text, HostFacts& facts) {
  FieldOf(facts, field) = convert(text);
  return Error::None;
}

// The number the text starts with; one too large for the field is an overflow.
template <auto field>
Error Number(std::string_view text, HostFacts& facts) {
  return TakeWhole(text, FieldOf(facts, field)) ? Error::None : Error::Overflow;
}

std::string WholeText(std::string_view text) { return std::string(text); }
int16_t Integer16Of(std::string_view bytes) { return Integer16At(bytes, 0); }
unsigned char ByteOf(std::string_view bytes) { return static_cast<unsigned char>(bytes[0]); }

// The text whole.
template <auto field>
constexpr Take Text = Converted<field, WholeText>;
// A flag: whether the text passes test.
template <auto field, bool (*test)(std::string_view)>
constexpr Take Flag = Converted<field, test>;
// A fixed-length byte field without its trailing blanks.
template <auto field>
constexpr Take Fixed = Converted<field, FixedText>;
// A name field whose last byte may be a NUL.
template <auto field>
constexpr Take Name = Converted<field, NameField>;
// A six-digit YYMMDD date as MM/DD/YY.
template <auto field>
constexpr Take Date = Converted<field, SixDigitDate>;
// A little-endian signed 16-bit integer.
template <auto field>
constexpr Take Integer16 = Converted<field, Integer16Of>;
// One byte's value, 0-255.
template <auto field>
constexpr Take ByteValue = Converted<field, ByteOf>;

bool StartsWithY(std::string_view text) { return text.starts_with('Y'); }
bool IsY(std::string_view text) { return text == "Y"; }
bool IsGr(std::string_view text) { return text == "GR"; }
bool IsMinusOne(std::string_view text) { return text == "-1"; }

// DOOR.SYS line 1, "COM2:": the number of its 4th character (none: 0, no port).
Error ComPort(std::string_view text, HostFacts& facts) {
  return Number<&CallerRecord::portNumber>(text.size() >= 4 ? text.substr(3, 1) : std::string_view(), facts);
}

// DOOR.SYS line 5: "N..." the connect speed, "Y..." a locked port at 19200, otherwise its number.
Error PortSpeed(std::string_view text, HostFacts& facts) {
  CallerRecord& caller = facts.caller;
  if (text.starts_with('N')) {
    caller.portSpeed = caller.connectSpeed;
  } else if (text.starts_with('Y')) {
    caller.portSpeed = kLockedPortSpeed;
  } else {
    return Number<&CallerRecord::portSpeed>(text, facts);
  }
  return Error::None;
}

// PCBOARD.SYS bytes 18-22: "Local" means no remote caller; otherwise the connect speed.
Error ConnectSpeedOrLocal(std::string_view bytes, HostFacts& facts) {
  if (bytes != "Local") return Number<&CallerRecord::connectSpeed>(bytes, facts);
  facts.caller.portNumber = 0;
  return Error::None;
}

// DOOR32.SYS line 1: 0 local, 1 serial, 2 telnet.
Error Connection(std::string_view text, HostFacts& facts) {
  int16_t kind = 0;
  if (!TakeWhole(text, kind)) return Error::Overflow;
  constexpr Door32Connection kKinds[] = {Door32Connection::Local, Door32Connection::Serial, Door32Connection::Telnet};
  facts.connection =
      kind >= 0 && static_cast<size_t>(kind) < std::size(kKinds) ? kKinds[kind] : Door32Connection::Unknown;
  return Error::None;
}

// DOOR32.SYS line 10, the emulation: 0 ASCII; ANSI, AVATAR and RIP all take ANSI.
Error Emulation(std::string_view text, HostFacts& facts) {
  int16_t emulation = 0;
  if (!TakeWhole(text, emulation)) return Error::Overflow;
  facts.caller.graphicsMode = emulation >= 1;
  return Error::None;
}

// One line of a text host file and how it fills a field.
struct LineField {
  int line;  // from 1
  Take take;
};

// One field of a binary host file: where it stands and how it fills the facts.
struct ByteField {
  size_t offset;
  size_t length;
  Take take;
};

// Lines 3-28 and 30-89 are read and passed over.
constexpr LineField kPcboardDat[] = {
    {2, Text<&HostFacts::sysopName>},
    {29, Text<&HostFacts::usersFile>},
};
// Read only when line 90 is not "0".
constexpr LineField kPcboardDatNode[] = {{91, Number<&CallerRecord::nodeNumber>}};

// Lines 3, 6, 7, 9, 14 (the password), 18, 23, 24, 26, 27, 30 and 31 are read and not used.
constexpr LineField kDoorSys[] = {
    {1, ComPort},
    {2, Number<&CallerRecord::connectSpeed>},
    {4, Number<&CallerRecord::nodeNumber>},
    {5, PortSpeed},
    {8, Flag<&CallerRecord::pageBell, StartsWithY>},
    {10, Text<&CallerRecord::userName>},
    {11, Text<&CallerRecord::city>},
    {12, Text<&CallerRecord::homePhone>},
    {13, Text<&CallerRecord::businessPhone>},
    {15, Number<&CallerRecord::securityLevel>},
    {16, Number<&CallerRecord::timesOn>},
    {17, Text<&CallerRecord::lastDateOn>},
    {19, Number<&CallerRecord::minutesAllowed>},
    {20, Flag<&CallerRecord::graphicsMode, IsGr>},
    {21, Number<&CallerRecord::pageLength>},
    {22, Flag<&CallerRecord::expertMode, IsY>},
    {25, Text<&CallerRecord::subscriptionDate>},
    {28, Number<&CallerRecord::uploads>},
    {29, Number<&CallerRecord::downloads>},
};

// Lines 4 (the board's software), 5 (the user record number) and 7 (the alias) are not used.
constexpr LineField kDoor32Sys[] = {
    {1, Connection},
    {2, Number<&HostFacts::connectionFd>},
    {3, Number<&CallerRecord::connectSpeed>},
    {3, Number<&CallerRecord::portSpeed>},  // the connection's own speed
    {6, Text<&CallerRecord::userName>},
    {8, Number<&CallerRecord::securityLevel>},
    {9, Number<&CallerRecord::minutesAllowed>},
    {10, Emulation},
    {11, Number<&CallerRecord::nodeNumber>},
};

// Byte 206 (26 bytes) is not used.
constexpr ByteField kGapbbsCnf[] = {
    {0, 16, Name<&HostFacts::sysopName>},
    {232, 26, Name<&HostFacts::lockDirectory>},
};

// In the order taken: the "Local" test comes after the port number, which it overrides.
constexpr ByteField kPcboardSys[] = {
    {125, 1, Number<&CallerRecord::portNumber>},     {18, 5, ConnectSpeedOrLocal},
    {13, 5, Number<&CallerRecord::portSpeed>},       {4, 2, Flag<&CallerRecord::pageBell, IsMinusOne>},
    {84, 25, Fixed<&CallerRecord::userName>},        {109, 2, Integer16<&CallerRecord::minutesAllowed>},
    {11, 1, Flag<&CallerRecord::graphicsMode, IsY>}, {23, 2, Integer16<&HostFacts::userRecord>},
};

constexpr ByteField kUsersRecord[] = {
    {25, 24, Fixed<&CallerRecord::city>},
    {61, 13, Fixed<&CallerRecord::businessPhone>},
    {74, 13, Fixed<&CallerRecord::homePhone>},
    {87, 6, Date<&CallerRecord::lastDateOn>},
    {98, 1, Flag<&CallerRecord::expertMode, IsY>},
    {107, 1, ByteValue<&CallerRecord::securityLevel>},
    {108, 2, Integer16<&CallerRecord::timesOn>},
    {110, 1, ByteValue<&CallerRecord::pageLength>},
    {111, 2, Integer16<&CallerRecord::uploads>},
    {113, 2, Integer16<&CallerRecord::downloads>},
    {185, 6, Date<&CallerRecord::subscriptionDate>},
};

// Takes lines 1 to lastLine through fields, which stand in line order; a
// file that ends first is error 62 where it ends.
HostFileResult TakeLines(const std::vector<std::string>& lines, int lastLine, std::span<const LineField> fields,
                         HostFacts& facts) {
  auto field = fields.begin();
  for (int number = 1; number <= lastLine; ++number) {
    if (static_cast<size_t>(number) > lines.size()) return Failed(Error::InputPastEndOfFile);
    for (; field != fields.end() && field->line == number; ++field)
      if (const Error error = field->take(lines[static_cast<size_t>(number) - 1], facts); error != Error::None)
        return Failed(error);
  }
  return kRead;
}

// Takes fields from bytes, which must hold size of them: error 62 otherwise.
HostFileResult TakeBytes(std::string_view bytes, size_t size, std::span<const ByteField> fields, HostFacts& facts) {
  if (bytes.size() < size) return Failed(Error::InputPastEndOfFile);
  for (const ByteField& field : fields)
    if (const Error error = field.take(bytes.substr(field.offset, field.length), facts); error != Error::None)
      return Failed(error);
  return kRead;
}

// Reads up to count bytes at offset of fd into bytes (fewer at the end of the file); error 57 when a read fails.
HostFileResult ReadAt(int fd, long long offset, size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(fd, bytes.data() + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(Error::DeviceIoError);
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return kRead;
}

// Reads the first count bytes of path (fewer when it is shorter); error 53 when it vanished since it was found.
HostFileResult ReadHead(const std::string& path, size_t count, std::string& bytes) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return Failed(Error::FileNotFound);
  const HostFileResult read = ReadAt(fd, 0, count, bytes);
  close(fd);
  return read;
}

// Reads the first count lines of path (fewer when it is shorter), CR LF, LF
// and CR each ending one; error 53 when it vanished since it was found.
HostFileResult ReadLines(const std::string& path, int count, std::vector<std::string>& lines) {
  TextLineReader file;
  if (!file.Open(path, LineEnds::Any)) return Failed(Error::FileNotFound);
  std::string line;
  while (lines.size() < static_cast<size_t>(count) && file.ReadLine(line)) lines.push_back(line);
  return kRead;
}

// Reads the head of the binary host file at path and takes it through parse.
template <HostFileResult (*parse)(std::string_view, HostFacts&), size_t bytes>
HostFileResult FromHead(const std::string& path, HostFacts& facts) {
  std::string head;
  const HostFileResult read = ReadHead(path, bytes, head);
  return read.status == HostFileStatus::Read ? parse(head, facts) : read;
}

// Reads the first lines of the text host file at path and takes them through parse.
template <HostFileResult (*parse)(const std::vector<std::string>&, HostFacts&), int count>
HostFileResult FromLines(const std::string& path, HostFacts& facts) {
  std::vector<std::string> lines;
  const HostFileResult read = ReadLines(path, count, lines);
  return read.status == HostFileStatus::Read ? parse(lines, facts) : read;
}

// Returns true while one of GAP's node lock files stands in directory.
bool GapNodeLocked(const std::string& directory) {
  for (const char* name : kGapNodeLockFiles)
    if (FileExists(directory + "/" + name)) return true;
  return false;
}

// DOOR.SYS, whose node number counts only while a node lock file stands;
// also when a later line failed, as the error handler may show it.
HostFileResult ReadDoorSysAt(const std::string& path, HostFacts& facts) {
  const HostFileResult read = FromLines<ParseDoorSys, kDoorSysLines>(path, facts);
  if (facts.caller.nodeNumber != 0 && !GapNodeLocked(facts.lockDirectory)) facts.caller.nodeNumber = 0;
  return read;
}

// Takes the caller's record of the users file when the file holds it whole; otherwise its fields stay empty.
HostFileResult ReadUsersRecord(HostFacts& facts) {
  if (facts.userRecord <= 0 || !FileExists(facts.usersFile)) return kRead;
  const int fd = OpenRegularFile(facts.usersFile, O_RDONLY);
  if (fd < 0) return Failed(Error::FileNotFound);
  std::string record;
  const HostFileResult read =
      ReadAt(fd, static_cast<long long>(facts.userRecord - 1) * static_cast<long long>(kUsersRecordBytes),
             kUsersRecordBytes, record);
  close(fd);
  if (read.status == HostFileStatus::Read) ParseUsersRecord(record, facts);
  return read;
}

HostFileResult ReadPcboardSysAt(const std::string& path, HostFacts& facts) {
  const HostFileResult read = FromHead<ParsePcboardSys, kPcboardSysBytes>(path, facts);
  return read.status == HostFileStatus::Read ? ReadUsersRecord(facts) : read;
}

HostFileResult LocalCaller(const std::string&, HostFacts& facts) {
  SetLocalCaller(facts);
  return kRead;
}

// Each host type's readers of its files, found at the path given.
struct HostReaders {
  HostType type;
  HostFileResult (*readConfig)(const std::string& path, HostFacts& facts);  // nullptr: there is none
  HostFileResult (*readDrop)(const std::string& path, HostFacts& facts);    // path "" when there is no drop file
};

// GAP first: it is the type of any number that names no other.
constexpr HostReaders kReaders[] = {
    {HostType::Gap, FromHead<ParseGapbbsCnf, kGapbbsCnfBytes>, ReadDoorSysAt},
    {HostType::Pcboard, FromLines<ParsePcboardDat, kPcboardDatLines>, ReadPcboardSysAt},
    {HostType::Local, nullptr, LocalCaller},
    {HostType::Door32, nullptr, FromLines<ParseDoor32Sys, kDoor32SysLines>},
};

const HostReaders& ReadersOf(HostType type) {
  for (const HostReaders& row : kReaders)
    if (row.type == type) return row;
  return kReaders[0];
}

}  // namespace

bool HostFacts::NamesNoRemoteCaller() const { return caller.portNumber == 0 && connection == Door32Connection::Local; }

HostFileResult ParseGapbbsCnf(std::string_view head, HostFacts& facts) {
  return TakeBytes(head, kGapbbsCnfBytes, kGapbbsCnf, facts);
}

HostFileResult ParsePcboardDat(const std::vector<std::string>& lines, HostFacts& facts) {
  if (lines.empty()) return Failed(Error::InputPastEndOfFile);
  if (lines[0].find("14") == std::string::npos) return {HostFileStatus::WrongVersion};
  if (const HostFileResult read = TakeLines(lines, kPcboardNodeSwitchLine, kPcboardDat, facts);
      read.status != HostFileStatus::Read)
    return read;
  if (lines[kPcboardNodeSwitchLine - 1] == "0") {
    facts.caller.nodeNumber = 0;
    return kRead;
  }
  return TakeLines(lines, kPcboardDatLines, kPcboardDatNode, facts);
}

HostFileResult ParseDoorSys(const std::vector<std::string>& lines, HostFacts& facts) {
  return TakeLines(lines, kDoorSysLines, kDoorSys, facts);
}

HostFileResult ParsePcboardSys(std::string_view head, HostFacts& facts) {
  return TakeBytes(head, kPcboardSysBytes, kPcboardSys, facts);
}

void ParseUsersRecord(std::string_view record, HostFacts& facts) {
  TakeBytes(record, kUsersRecordBytes, kUsersRecord, facts);
}

HostFileResult ParseDoor32Sys(const std::vector<std::string>& lines, HostFacts& facts) {
  const HostFileResult read = TakeLines(lines, kDoor32SysLines, kDoor32Sys, facts);
  if (read.status != HostFileStatus::Read) return read;
  facts.caller.pageLength = kDoor32PageLength;
  facts.caller.portNumber = 0;  // no COM port: the connection is the caller's line
  return kRead;
}

void SetLocalCaller(HostFacts& facts) {
  facts.caller.userName = "LOCAL SYSOP";
  facts.caller.minutesAllowed = 60;
  facts.caller.graphicsMode = true;
  facts.caller.portNumber = 0;
}

std::string HostFilePath(const HostLines& lines, const std::string& name) { return lines.hostDirectory + "/" + name; }

HostFileResult ReadHostConfig(const HostLines& lines, HostFacts& facts) {
  const char* name = HostFileNamesOf(lines.hostType).configFile;
  if (name == nullptr) return kRead;
  const std::string path = HostFilePath(lines, name);
  if (!FileExists(path)) return {HostFileStatus::Missing};
  return ReadersOf(lines.hostType).readConfig(path, facts);
}

std::string DropFilePath(const HostLines& lines, const std::string& name) {
  if (lines.dropFile.empty()) return HostFilePath(lines, name);
  const std::string found = FindExisting(lines.dropFile);
  struct stat about {};
  if (!found.empty() && stat(found.c_str(), &about) == 0 && S_ISDIR(about.st_mode)) return found + "/" + name;
  return lines.dropFile;
}

HostFileResult ReadDropFile(const HostLines& lines, HostFacts& facts) {
  facts.caller.passwordText = "<Protected>";
  const char* name = HostFileNamesOf(lines.hostType).dropFile;
  std::string path;
  if (name != nullptr) {
    path = DropFilePath(lines, name);
    if (!FileExists(path)) return {HostFileStatus::Missing};
  }
  return ReadersOf(lines.hostType).readDrop(path, facts);
}
