// The parsers of the host's files on any bytes: they end only with the
// run-time errors a host file's content can give (6 overflow, 62 input past
// end), or the wrong version of PCBOARD.DAT, and every field they fill stays
// within what its field can hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/host/host_files.h"
#include "door/system/text_reader.h"
#include "fuzz/scratch_file.h"

namespace {

constexpr size_t kPcboardSysBytes = 128;
constexpr size_t kUsersRecordBytes = 400;

// Fails unless text is at most longest bytes and ends in no blank: a fixed field read back.
void CheckFixedField(const std::string& text, size_t longest) {
  if (text.size() > longest || (!text.empty() && text.back() == ' ')) abort();
}

void CheckCaller(const CallerRecord& caller, int reader) {
  if (caller.portNumber < 0 || caller.portNumber > 9) abort();  // one digit of the file
  if (reader == 3) {
    CheckFixedField(caller.userName, 25);
    CheckFixedField(caller.city, 24);
    CheckFixedField(caller.homePhone, 13);
    CheckFixedField(caller.businessPhone, 13);
    if (!caller.lastDateOn.empty() && caller.lastDateOn.size() != 8) abort();
    if (caller.securityLevel < 0 || caller.securityLevel > 255 || caller.pageLength < 0 || caller.pageLength > 255)
      abort();
  }
}

// Returns the first count lines of the scratch file, as the readers split a text host file.
std::vector<std::string> ScratchLines(size_t count) {
  TextLineReader file;
  std::vector<std::string> lines;
  std::string line;
  if (!file.Open(ScratchFile(), LineEnds::Any)) abort();
  while (lines.size() < count && file.ReadLine(line)) lines.push_back(line);
  return lines;
}

// PCBOARD.SYS, then the caller's record of a users file that is the same bytes.
HostFileResult ParsePcboardSysAndRecord(const std::string& bytes, HostFacts& facts) {
  const HostFileResult read = ParsePcboardSys(std::string_view(bytes).substr(0, kPcboardSysBytes), facts);
  if (read.status != HostFileStatus::Read || facts.userRecord <= 0) return read;
  const size_t offset = static_cast<size_t>(facts.userRecord - 1) * kUsersRecordBytes;
  if (offset < bytes.size()) ParseUsersRecord(std::string_view(bytes).substr(offset, kUsersRecordBytes), facts);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int reader = data[0] % 4;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteScratchFile(bytes);
  HostFacts facts;
  HostFileResult read;
  switch (reader) {
    case 0:
      read = ParseGapbbsCnf(std::string_view(bytes).substr(0, 258), facts);
      CheckFixedField(facts.sysopName, 16);
      CheckFixedField(facts.lockDirectory, 26);
      break;
    case 1:
      read = ParsePcboardDat(ScratchLines(91), facts);
      break;
    case 2:
      read = ParseDoorSys(ScratchLines(31), facts);
      break;
    case 3:
      read = ParsePcboardSysAndRecord(bytes, facts);
      break;
  }
  using enum RunTimeErrorNumber;
  switch (read.status) {
    case HostFileStatus::Read:
      if (read.error != None) abort();
      break;
    case HostFileStatus::Failed:
      if (read.error != Overflow && read.error != InputPastEndOfFile) abort();
      break;
    case HostFileStatus::WrongVersion: {
      // Only PCBOARD.DAT, for a first line without its version.
      const std::vector<std::string> first = ScratchLines(1);
      if (reader != 1 || first.empty() || first[0].find("14") != std::string::npos) abort();
      break;
    }
    case HostFileStatus::Missing:
      abort();  // the parsers never look for a file
  }
  CheckCaller(facts.caller, reader);
  return 0;
}
