#pragma once
// The serial port to the caller: the one unit that touches the serial device.
#include <string_view>

// Sends every byte of text to the caller, returning once all are written; nothing when the port is not open.
void PortSendText(std::string_view text);

// Sends one byte to the caller, returning once it is written; nothing when the port is not open.
void PortSendByte(unsigned char byte);

// Attaches an already-open serial device (or a pipe or pty standing in for
// one) as the port; -1 detaches it. The descriptor is not closed on detaching.
void PortUseDevice(int fd);

// Returns true while a device is attached.
bool PortIsOpen();

// Returns true once a write to the device has failed for good (the line is gone); cleared by PortUseDevice.
bool PortDeviceFailed();
