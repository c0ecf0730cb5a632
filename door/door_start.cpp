#include "door/door_start.h"

#include "door/caller_record.h"
#include "door/clock.h"
#include "door/files.h"
#include "door/numbers.h"
#include "door/output.h"
#include "door/program_end.h"

TextLineReader configurationFile;

void ReadHostLines(const std::string& name) {
  if (!FileExists(name) || !configurationFile.Open(name)) {
    LocalWrite("Could Not Read " + name);
    Pause(5);
    EndProgram();
  }
  // Lines the file does not hold read as empty.
  std::string line;
  configurationFile.ReadLine(hostDirectory);
  configurationFile.ReadLine(bbsName);
  configurationFile.ReadLine(line);
  // Line 3 is read as a number, which ends at a comma.
  long long type = WholeValue(line.substr(0, line.find(',')));
  hostType = type == 1 ? 1 : type == 2 ? 2 : 0;
}
