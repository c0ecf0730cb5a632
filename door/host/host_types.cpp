#include "door/host/host_types.h"

namespace {

constexpr struct {
  HostType type;
  HostFileNames files;
} kHostFiles[] = {
    {HostType::Gap, {"GAPBBS.CNF", "DOOR.SYS"}},
    {HostType::Pcboard, {"PCBOARD.DAT", "PCBOARD.SYS"}},
    {HostType::Local, {nullptr, nullptr}},
    // Written door32.sys on Linux boards; found in any case like every host file.
    {HostType::Door32, {nullptr, "DOOR32.SYS"}},
};

}  // namespace

HostFileNames HostFileNamesOf(HostType type) {
  for (const auto& row : kHostFiles)
    if (row.type == type) return row.files;
  return kHostFiles[0].files;
}

HostType HostTypeNumbered(long long number) {
  for (HostType type : kHostTypes)
    if (static_cast<long long>(type) == number) return type;
  return HostType::Gap;
}
