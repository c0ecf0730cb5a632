#include "door/host/host_types.h"

#include "door/host/host_files.h"

namespace {

// GAP first: it is the type of any number that names no other.
constexpr HostFiles kHostTypes[] = {
    {HostType::Gap, "GAPBBS.CNF", "DOOR.SYS", ReadGapbbsCnf, ReadDoorSys, OpenComPort},
    {HostType::Pcboard, "PCBOARD.DAT", "PCBOARD.SYS", ReadPcboardDat, ReadPcboardSys, OpenComPort},
    {HostType::Local, nullptr, nullptr, nullptr, SetLocalCaller, nullptr},
    // Written door32.sys on Linux boards; found in any case like every host file.
    {HostType::Door32, nullptr, "DOOR32.SYS", nullptr, ReadDoor32Sys, UseHandedConnection},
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
