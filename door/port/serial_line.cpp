/*
 * Turns port numbers into device paths and line parameters into termios bits; the environment is
 * the one outside thing read. MakeRawLine and SetLineFormat edit the same settings, and cfmakeraw
 * puts in eight data bits without parity, so a chosen format lasts only when it is set after raw
 * mode.
 */
#include "door/port/serial_line.h"

#include <cstdlib>

namespace {

struct ListedSpeed {
  long speed;
  speed_t code;
};
constexpr ListedSpeed kSpeeds[] = {{300, B300},   {1200, B1200},   {2400, B2400},  {4800, B4800},
                                   {9600, B9600}, {19200, B19200}, {38400, B38400}};

constexpr tcflag_t kSizeCodes[] = {CS5, CS6, CS7, CS8};

}  // namespace

std::string PortDevicePath(int port) {
  if (port != 1 && port != 2) return "";
  // USB adapters and the ptys of modem emulators stand in for the PC's ports.
  const char* chosen = std::getenv(port == 1 ? "NOTICOR_COM1" : "NOTICOR_COM2");
  // A variable that is set but empty counts as unset.
  if (chosen && *chosen) return chosen;
  return port == 1 ? "/dev/ttyS0" : "/dev/ttyS1";
}

speed_t LineSpeedCode(long speed) {
  for (const ListedSpeed& listed : kSpeeds)
    if (listed.speed == speed) return listed.code;
  return B0;
}

void MakeRawLine(termios& settings, bool modemLines) {
  cfmakeraw(&settings);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  settings.c_cflag |= CREAD | CLOCAL;
  // The host keeps the caller after the door closes the line.
  settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (modemLines) settings.c_cflag |= CRTSCTS;
  else settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

bool SetLineFormat(termios& settings, long speed, int parity, int dataBits) {
  speed_t code = LineSpeedCode(speed);
  if (code == B0 || parity < 0 || parity > 1 || dataBits < 5 || dataBits > 8) return false;
  cfsetispeed(&settings, code);
  cfsetospeed(&settings, code);
  // The size codes are values of one field, so the old one goes first. PARODD cleared makes PARENB
  // mean even, and CSTOPB cleared gives one stop bit.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
  settings.c_cflag |= kSizeCodes[dataBits - 5];
  if (parity == 1) settings.c_cflag |= PARENB;
  return true;
}
