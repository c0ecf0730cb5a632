// The readers of the host's files on any bytes: they end only with the
// run-time errors a host file can give (6 overflow, 53 file not found, 57
// device I/O, 62 input past end), or the wrong-version end of PCBOARD.DAT, and
// every field they fill stays within what its field can hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/host/host_files.h"
#include "door/session/door_exit.h"
#include "door/session/door_state.h"
#include "door/session/program_end.h"
#include "door/system/text_reader.h"
#include "fuzz/scratch_file.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int reader = data[0] % 4;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteScratchFile(bytes);
  ResetDoorState();
  door.usersFile = ScratchFile();  // PCBOARD.SYS's record number then points into the same bytes
  try {
    switch (reader) {
      case 0:
        ReadGapbbsCnf(ScratchFile());
        CheckFixedField(door.sysopName, 16);
        CheckFixedField(door.lockDirectory, 26);
        break;
      case 1:
        ReadPcboardDat(ScratchFile());
        break;
      case 2:
        ReadDoorSys(ScratchFile());
        break;
      case 3:
        ReadPcboardSys(ScratchFile());
        break;
    }
  } catch (const DoorError& error) {
    if (error.number != 6 && error.number != 53 && error.number != 57 && error.number != 62) abort();
  } catch (const ProgramEnd&) {
    // Only PCBOARD.DAT ends the program, for a first line without its version.
    TextLineReader file;
    std::string first;
    if (reader != 1 || !file.Open(ScratchFile(), LineEnds::Any) || !file.ReadLine(first) || first.find("14") != std::string::npos)
      abort();
  }
  CheckCaller(door.caller, reader);
  return 0;
}
