#include "door/host/host_types.h"

#include "door/host/host_files.h"

namespace {

// GAP first: it is the type of any number that names no other.
constexpr HostFiles kHostTypes[] = {
    {HostType::Gap, "GAPBBS.CNF", "DOOR.SYS", ReadGapbbsCnf, ReadDoorSys},
    {HostType::Pcboard, "PCBOARD.DAT", "PCBOARD.SYS", ReadPcboardDat, ReadPcboardSys},
    {HostType::Local, nullptr, nullptr, nullptr, SetLocalCaller},
};

}  // namespace

const HostFiles& HostFilesOf(HostType type) {
  for (const HostFiles& row : kHostTypes)
    if (row.type == type) return row;
  return kHostTypes[0];
}

HostType HostTypeNumbered(long long number) {
  for (const HostFiles& row : kHostTypes)
    if (static_cast<long long>(row.type) == number) return row.type;
  return HostType::Gap;
}
