#pragma once
// Which device stands for a port and how its line is set up; pure settings,
// no device is touched here.
#include <termios.h>

#include <string>

// Returns the device for port 1 (/dev/ttyS0, or $NOTICOR_COM1) or port 2
// (/dev/ttyS1, or $NOTICOR_COM2); empty for any other port.
std::string PortDevicePath(int port);

// Returns the termios code of a listed speed (300 ... 38400); B0 for any other.
speed_t LineSpeedCode(long speed);

// Makes settings raw: bytes pass unchanged both ways, reads return what has
// arrived, closing keeps DTR up, and CTS/RTS flow control runs where the
// device has modem lines. Never fails.
void MakeRawLine(termios& settings, bool modemLines);

// Sets speed, parity (0 none, 1 even) and data bits (5-8) into settings;
// false, leaving settings unchanged, when any of them is out of range.
bool SetLineFormat(termios& settings, long speed, int parity, int dataBits);
