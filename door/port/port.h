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

// Opens port 1 or 2 at speed; returns 0 when opened, non-zero when it cannot
// be. No serial device is driven yet, so every opening fails.
int PortOpen(int port, long speed);

// Sets the line format (parity 0 none or 1 even, 5-8 data bits); returns 0 when
// done, 1 when no port is open, 2 for a parameter out of range.
int PortSetFormat(int parity, int dataBits);

// Stops using the port; a device attached for tests is let go, not closed.
void PortClose();

// Returns true when no byte from the caller is waiting (true while no port is open).
bool PortRxEmpty();

// Takes the caller's oldest waiting byte (0-255); -1 when no port is open or nothing waits.
int PortReadByte();

// Returns the caller's oldest waiting byte without taking it; -1 when no port is open or nothing waits.
int PortPeekByte();
