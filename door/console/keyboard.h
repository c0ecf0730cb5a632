#pragma once
// The local keyboard: the bytes that the sysop's terminal sends on stdin,
// turned into the key codes of a PC keyboard. A key with a character gives
// that character (0-255); a key without one gives 256 + its scan code.
#include <string>
#include <vector>

// The first key code without a character: 256 + a scan code from here on.
constexpr int kFirstExtendedKey = 256;

// Keys with a character, as both the caller's line and the local keyboard give them.
constexpr int kKeyBackspace = 8;
constexpr int kKeyCtrlK = 11;
constexpr int kKeyEnter = 13;
constexpr int kKeyCtrlX = 24;
constexpr int kKeyEscape = 27;
constexpr int kKeyRubout = 127;   // DEL, which many terminals send for backspace
constexpr int kKeyF1 = 256 + 59;  // F1-F10 are kKeyF1 .. kKeyF1 + 9
constexpr int kKeyF5 = 256 + 63;
constexpr int kKeyF8 = 256 + 66;
constexpr int kKeyF10 = 256 + 68;
constexpr int kKeyHome = 256 + 71;
constexpr int kKeyUp = 256 + 72;
constexpr int kKeyPgUp = 256 + 73;
constexpr int kKeyLeft = 256 + 75;
constexpr int kKeyRight = 256 + 77;
constexpr int kKeyEnd = 256 + 79;
constexpr int kKeyDown = 256 + 80;
constexpr int kKeyPgDn = 256 + 81;
constexpr int kKeyInsert = 256 + 82;
constexpr int kKeyDelete = 256 + 83;
constexpr int kKeyCtrlF10 = 256 + 103;

// How long the rest of an escape sequence may take before a lone ESC counts as the Esc key.
constexpr int kEscapeMillis = 50;

// Where the decoder stands inside an escape sequence.
enum class DecodeState { Ground, Escape, Csi, Ss3, LinuxFunction, Ignore, Utf8 };

// The escape-sequence decoder of the local keyboard: one small state machine over bytes.
struct KeyDecoder {
  DecodeState state = DecodeState::Ground;
  std::string parameters;  // the digits and ";" of a CSI or SS3 sequence, or a UTF-8 character so far
  size_t utf8Length = 0;   // the bytes the UTF-8 character being read has in all
};

// Feeds one byte from the terminal; appends the key codes it completes to keys.
// Break keys (Ctrl-C, Ctrl-\, Ctrl-Z) and NUL give nothing; DEL gives backspace (8);
// a UTF-8 character gives its code-page-437 byte, or nothing when it has none;
// ESC and a letter or digit give that Alt key (256 + its scan code, e.g. Alt-A 286).
void DecodeKeyByte(KeyDecoder& decoder, unsigned char byte, std::vector<int>& keys);

// Ends a sequence that stopped arriving: a lone ESC gives 27, a lone ESC O Alt-O, a cut-off sequence nothing.
void DecodeKeyTimeout(KeyDecoder& decoder, std::vector<int>& keys);

// Returns true while the decoder holds the unfinished start of a sequence.
bool DecodePending(const KeyDecoder& decoder);

// Makes the keyboard read fd instead of stdin (tests); the decoder and waiting keys are cleared.
void KeyboardUseDevice(int fd);

// Puts the keyboard back as the program starts it: stdin, nothing decoded or waiting.
void KeyboardReset();

// Returns the fd to wait on for local keys; -1 once the keyboard has reached its end.
int KeyboardDevice();

// Returns true when a decoded local key is waiting (reads what the terminal has sent, never waits).
bool LocalKeyWaiting();

// Returns the next local key without taking it; -1 when none is waiting.
int PeekLocalKey();

// Takes and returns the next local key; -1 when none is waiting.
int TakeLocalKey();

// Returns the milliseconds until an unfinished escape sequence times out; -1 when none is pending.
int KeyboardMillisToTimeout();

// Keeps the break keys from stopping the program for the rest of the run.
void KeyboardCatchBreakKeys();
