#pragma once
// The host's files about the system and the caller: GAPBBS.CNF and DOOR.SYS
// for GAP, PCBOARD.DAT, PCBOARD.SYS and the users record for PCBoard, and the
// fixed caller of local mode. Read once at start-up into the door's state, never written.
#include <cstdint>
#include <string>
#include <string_view>

// Returns the path of one of the host's files: hostDirectory + "/" + name.
std::string HostFilePath(const std::string& name);

// Reads the host's configuration file that the host type names (GAPBBS.CNF,
// PCBOARD.DAT; none for DOOR32.SYS) from hostDirectory; returns false when that file does not
// exist, true otherwise (local mode reads nothing). A PCBOARD.DAT of another
// version shows "Wrong Version Of PCBOARD.DAT!" and ends the program; a file
// cut short raises error 62, a number too large for its field error 6.
bool ReadHostConfig();

// Reads the drop file that the host type names (DOOR.SYS; PCBOARD.SYS and the
// caller's users record; DOOR32.SYS) into the caller record, or sets the
// local-mode caller; returns false when the drop file does not exist. Sets
// localOnly when neither a port nor a connection is named. Errors 62 and 6 as for ReadHostConfig.
bool ReadDropFile();

// The readers of the host's files, one per file; each raises the errors of
// ReadHostConfig. Named by the host types' table.

// Reads the GAPBBS.CNF of that name: the sysop's name and the lock directory.
void ReadGapbbsCnf(const std::string& name);
// Reads the PCBOARD.DAT of that name: the sysop's name, the users file, the node number.
void ReadPcboardDat(const std::string& name);
// Reads the DOOR.SYS of that name into the caller record; the node number only when the lock directory holds a dummy lock.
void ReadDoorSys(const std::string& name);
// Reads the PCBOARD.SYS of that name, then the caller's record of the users file when it holds it whole.
void ReadPcboardSys(const std::string& name);
// Reads the DOOR32.SYS of that name: the connection handed over, the speed, the
// caller's name, level, minutes, emulation and node; what it does not carry
// is as for local mode, with 23 lines a page.
void ReadDoor32Sys(const std::string& name);
// Sets the fixed caller of local mode; path is not read.
void SetLocalCaller(const std::string& path);

// The ways the host's line to the caller is taken up, named by the host types' table.

// Opens the COM port that the drop file named at its speed, 8 data bits, no
// parity; returns 0 when done, non-zero when it cannot be opened or set.
int OpenComPort();
// Takes up the connection DOOR32.SYS handed over; returns 0 when done,
// non-zero when it is not open or not the kind line 1 names.
int UseHandedConnection();

// Returns the whole number that text starts with, rounded halves to even;
// raises error 6 when it does not fit in low..high.
long long FieldValue(std::string_view text, long long low, long long high);

// Returns a fixed-length byte field without its trailing blanks.
std::string FixedText(std::string_view field);

// Returns a 16-byte-style name field: a NUL in its last byte becomes a blank, then trailing blanks go.
std::string NameField(std::string_view field);

// Returns a six-digit YYMMDD field as MM/DD/YY, unchecked.
std::string SixDigitDate(std::string_view field);

// Returns the little-endian signed 16-bit integer at offset of bytes.
int16_t Integer16At(std::string_view bytes, size_t offset);
