#pragma once
// The serial port to the caller: the one unit that touches the caller's
// device. A receive thread keeps the caller's bytes in a ring, taking from
// the device only what the ring has room for, so that the rest waits there and
// no typed byte is lost; everything else runs on the door's own thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/console/caller_charset.h"

// Opens port 1 or 2 (see PortDevicePath) raw at speed; returns 0 when opened,
// 1 for another port or a device that cannot be opened or is no terminal.
int PortOpen(int port, long speed);

// Sets the opened speed and the line format (parity 0 none or 1 even, 5-8 data
// bits); returns 0 when done, 1 when no port is open or the device refuses,
// 2 for a parameter out of range or a speed not in the list.
int PortSetFormat(int parity, int dataBits);

// Writes what the port still holds while the caller is there, stops the receive
// thread and lets the device go with DTR left up; a device attached by
// PortUseDevice is not closed. Nothing when no port is open.
void PortClose();

// Attaches an already-open descriptor (a serial device, pty, socket or pipe)
// as the port and starts receiving on it, leaving its settings alone; -1
// detaches. The descriptor is never closed by the port, and its file status
// flags and socket options, which it shares with whoever handed it over, are
// never changed: a socket is read and written with MSG_DONTWAIT, a terminal
// or pipe through a non-blocking description of the port's own where one can
// be opened, otherwise only as far as poll says it is ready.
void PortUseDevice(int fd);

// The kinds of connection a host hands the door already open.
enum class HandedConnection { Serial, Telnet };

// Drives fd, a connection the host handed over open, as the port: a terminal
// (the serial device) for Serial, a stream socket with telnet framing both ways
// for Telnet. Its settings are left alone and it is never closed or shut down.
// Returns 0 when attached, 1 when fd is not open for reading and writing or is
// not of that kind.
int PortUseConnection(int fd, HandedConnection kind);

// Drives the caller on standard input and output as the port, bytes passing as
// they are (the host has taken any telnet commands out): a terminal is set raw,
// and put back as it was at PortClose and on every way out of the program; a
// pipe pair or a socket is left alone. Neither is ever closed. Returns 0 when
// attached, 1 when standard input cannot be read, standard output cannot be
// written or the terminal refuses raw mode.
int PortUseStandardStreams();

// How long PortConnect waits for the host to take the connection.
constexpr std::chrono::milliseconds kConnectTimeout{10000};

// Connects to address, "HOST:PORT" (a name or a numeric address, an IPv6 one
// in brackets), and drives that connection as the port, bytes passing as they
// are; PortClose closes it. Returns 0 when connected, 1 when the host is not
// found or the connection is refused or not made within timeout.
int PortConnect(const std::string& address, std::chrono::milliseconds timeout = kConnectTimeout);

// Sets what the caller's terminal speaks: what is sent is turned into it just
// before it goes out (after any counting, before telnet framing), and what the
// caller types is turned into code page 437 before it is read. Code page 437
// until changed; kept when the port closes, code page 437 again at ResetPort.
void PortSetCharset(CallerCharset charset);

// Returns the attached device's descriptor; -1 when no port is open.
int PortDevice();

// Returns the descriptor the caller's bytes are written to: the device's, or
// standard output's for a caller on standard input and output; -1 when no port is open.
int PortOutputDevice();

// Returns true while a device is attached.
bool PortIsOpen();

// Returns true when the caller is gone: a hang-up was seen, a send failed or
// stalled, or the carrier-detect line is down. False while no port is open.
// The port ends nothing: once the caller is gone, sends and reads do nothing,
// and the door asks here to end the call.
bool PortCarrierLost();

// Sends every byte of text to the caller after a carrier watch: held in the
// port's send buffer, which is written once it is full (16 KiB; less on a slow
// line with modem lines), at PortFlush, before every sleep and at PortClose.
// Nothing when the port is not open or the carrier is gone.
void PortSendText(std::string_view text);

// Sends one byte to the caller as PortSendText does; nothing when the port is not open or the carrier is gone.
void PortSendByte(unsigned char byte);

// Returns true when no byte from the caller is waiting (true while no port is open).
bool PortRxEmpty();

// Takes the caller's oldest waiting byte (0-255); -1 when no port is open,
// the carrier is gone or nothing waits.
int PortReadByte();

// Returns the caller's oldest waiting byte without taking it; -1 when none or no port.
int PortPeekByte();

// Returns a descriptor that polls readable while bytes wait or a hang-up has
// not yet been looked at; -1 when no port is open. Only the port reads it.
int PortWakeFd();

// Returns the device the caller's bytes arrive on, for a wait for a key to
// watch beside PortWakeFd so it wakes with the receive thread, not after it;
// -1 when no port is open, nothing is read from it or the line has hung up.
int PortArrivalFd();

// Returns a descriptor that polls readable from the moment the receive thread
// sees the line hang up until the port closes; -1 when no port is open. Only
// the port reads it.
int PortHangUpFd();

// While on (a file display runs), what is written but not yet received, the
// port's buffer and the kernel's queue together, stays within what the line
// delivers in about a tenth of a second, and a send returns unwritten when
// the caller's bytes arrive meanwhile, so a Ctrl-X is seen at once at any
// speed. Nothing when no port is open; closing turns it off.
void PortKeepQueueShort(bool on);

// Returns how many bytes a send may hand the line at once while the queue is
// kept short (what may be in flight, as last measured); SIZE_MAX otherwise.
size_t PortInFlightAllowed();

// Closes any port and forgets every setting: the port layer as the program
// starts it; then resets the console layer (ResetConsole) and so the layers below.
void ResetPort();

// Sets how long a send may make no progress before the caller counts as gone
// (60 seconds until changed; tests shorten it).
void PortSetSendStallLimit(std::chrono::milliseconds limit);

// Returns the write calls made to the device since it was opened (for measuring sends).
uint64_t PortWriteCalls();

// Returns how many bytes the port holds that it has yet to write.
size_t PortHeldBytes();

// While a display keeps the queue short and the port holds bytes back for a
// slow line (the caller's bytes came while it waited), drops them from the
// first byte where the line's bytes leave the caller's terminal outside any
// escape sequence, character and telnet command, keeping telnet replies among
// them, so a display the caller ends shows no more; returns the bytes dropped
// (0 otherwise). Never fails.
size_t PortDropHeldOutput();

// Waits until the receive thread has taken at least total bytes from the device
// since opening; false when timeout passed first or no thread receives.
bool PortAwaitReceived(uint64_t total, std::chrono::milliseconds timeout);

// Waits until the device holds nothing that the receive thread has yet to take,
// the ring is full (the rest waits in the device for the door to read) or the
// line hung up; false when timeout passed first or no thread receives.
bool PortAwaitAllReceived(std::chrono::milliseconds timeout);

// Writes what the port holds for the caller; the key wait calls it before it
// blocks. Nothing when it holds nothing; a line that takes it no more is a lost carrier.
void PortFlush();
