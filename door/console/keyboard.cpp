#include "door/console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <limits>
#include <map>
#include <string_view>

#include "door/console/cp437.h"
#include "door/system/os_io.h"

namespace {

// Which modifier a key was held with; Ctrl wins over Alt, Alt over Shift.
enum Modifier { kPlain = 0, kShift = 1, kCtrl = 2, kAlt = 3 };

constexpr size_t kLongestParameters = 16;

// Returns the modifier of an xterm-style parameter (1 + shift 1, alt 2, ctrl 4).
Modifier ModifierOf(int parameter) {
  int bits = parameter - 1;
  if (parameter < 2) return kPlain;
  if (bits & 4) return kCtrl;
  if (bits & 2) return kAlt;
  if (bits & 1) return kShift;
  return kPlain;
}

// Returns the code of function key F1-F12 held with modifier.
int FunctionKey(int number, Modifier modifier) {
  static const int kFirstOfTen[4] = {59, 84, 94, 104};        // F1, Shift-F1, Ctrl-F1, Alt-F1
  static const int kFirstOfEleven[4] = {133, 135, 137, 139};  // F11 and the same with modifiers
  if (number <= 10) return 256 + kFirstOfTen[modifier] + number - 1;
  return 256 + kFirstOfEleven[modifier] + number - 11;
}

// Returns the code of a cursor key named by its final letter (A B C D H F); 0 for another letter.
int CursorKey(char final, Modifier modifier) {
  static const char kFinals[] = "ABCDHF";
  static const int kScans[4][6] = {
      {72, 80, 77, 75, 71, 79},        // Up Down Right Left Home End
      {72, 80, 77, 75, 71, 79},        // Shift changes nothing on a PC
      {141, 145, 116, 115, 119, 117},  // Ctrl
      {152, 160, 157, 155, 151, 159},  // Alt
  };
  for (int i = 0; i < 6; ++i)
    if (kFinals[i] == final) return 256 + kScans[modifier][i];
  return 0;
}

// Returns the code of an editing key by its vt220 number (1 Home ... 6 PgDn); 0 for another number.
int EditingKey(int number, Modifier modifier) {
  static const int kNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8};
  static const int kScans[4][8] = {
      {71, 82, 83, 79, 73, 81, 71, 79},          // Home Ins Del End PgUp PgDn Home End
      {71, 82, 83, 79, 73, 81, 71, 79},          // Shift
      {119, 146, 147, 117, 132, 118, 119, 117},  // Ctrl
      {151, 162, 163, 159, 153, 161, 151, 159},  // Alt
  };
  for (int i = 0; i < 8; ++i)
    if (kNumbers[i] == number) return 256 + kScans[modifier][i];
  return 0;
}

// Returns the code of a key sent as CSI number "~" (also rxvt's "^" Ctrl and "$" Shift forms); 0 when unknown.
int TildeKey(int number, Modifier modifier) {
  if (int key = EditingKey(number, modifier)) return key;
  if (number >= 11 && number <= 15) return FunctionKey(number - 10, modifier);
  if (number >= 17 && number <= 21) return FunctionKey(number - 11, modifier);
  if (number == 23 || number == 24) return FunctionKey(number - 12, modifier);
  // Shifted F3-F10 of the Linux console and rxvt.
  static const int kShiftedNumbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (kShiftedNumbers[i] == number) return FunctionKey(3 + i, kShift);
  return 0;
}

// Returns value with one more decimal digit; a number too long for an int stays at the largest int.
int AddDigit(int value, char digit) {
  constexpr int kLargest = std::numeric_limits<int>::max();
  int units = digit - '0';
  return value > (kLargest - units) / 10 ? kLargest : value * 10 + units;
}

// Splits "21;5" into its first number (default 1) and its modifier.
void ReadParameters(const std::string& text, int& number, Modifier& modifier) {
  number = 0;
  int second = 0;
  bool inSecond = false, anyFirst = false;
  for (char c : text) {
    if (c == ';') {
      if (inSecond) break;
      inSecond = true;
    } else if (inSecond) {
      second = AddDigit(second, c);
    } else {
      number = AddDigit(number, c);
      anyFirst = true;
    }
  }
  if (!anyFirst) number = 1;
  modifier = ModifierOf(second);
}

// Returns the code of Alt held with a letter (either case) or a digit; 0 for another byte.
int AltKey(unsigned char byte) {
  // The PC keyboard's rows, each with the scan code of its first key.
  static const struct {
    std::string_view keys;
    int firstScan;
  } kRows[] = {{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}, {"1234567890", 120}};
  if (byte >= 'a' && byte <= 'z') byte = static_cast<unsigned char>(byte - 'a' + 'A');
  for (const auto& row : kRows) {
    size_t at = row.keys.find(static_cast<char>(byte));
    if (at != std::string_view::npos) return 256 + row.firstScan + static_cast<int>(at);
  }
  return 0;
}

void Emit(std::vector<int>& keys, int key) {
  if (key != 0) keys.push_back(key);
}

// Returns the key of a finished CSI sequence; 0 for one that names no key.
int CsiKey(const std::string& parameters, unsigned char final) {
  int number;
  Modifier modifier;
  ReadParameters(parameters, number, modifier);
  switch (final) {
    case '~':
      return TildeKey(number, modifier);
    case '^':
      return TildeKey(number, kCtrl);
    case '$':
      return TildeKey(number, kShift);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, modifier);
    case 'Z':
      return 256 + 15;  // Shift-Tab
    default:
      return CursorKey(static_cast<char>(final), modifier);
  }
}

// Returns the key of a finished SS3 sequence (ESC O ...); 0 for one that names no key.
int Ss3Key(const std::string& parameters, unsigned char final) {
  Modifier modifier = parameters.empty() ? kPlain : ModifierOf(parameters[0] - '0');
  if (final >= 'P' && final <= 'S') return FunctionKey(final - 'P' + 1, modifier);
  return CursorKey(static_cast<char>(final), modifier);
}

// Returns the code-page-437 byte (128-255) whose glyph is the UTF-8 character; 0 when none is.
int Cp437ByteOf(const std::string& character) {
  static const std::map<std::string, int> bytes = [] {
    std::map<std::string, int> table;
    for (int byte = 255; byte >= 128; --byte) table[Cp437Glyph(static_cast<unsigned char>(byte))] = byte;
    return table;
  }();
  auto found = bytes.find(character);
  return found == bytes.end() ? 0 : found->second;
}

// Returns how many bytes the UTF-8 character that lead starts has; 0 for a byte that starts none.
size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

void Ground(KeyDecoder& decoder, unsigned char byte, std::vector<int>& keys) {
  if (byte >= 0x80) {
    // The sysop's terminal writes UTF-8: a character is collected, then looked up.
    decoder.utf8Length = Utf8Length(byte);
    if (decoder.utf8Length == 0) return;
    decoder.parameters.assign(1, static_cast<char>(byte));
    decoder.state = DecodeState::Utf8;
    return;
  }
  switch (byte) {
    case 27:
      decoder.state = DecodeState::Escape;
      return;
    case 0:
    case 3:   // Ctrl-C
    case 26:  // Ctrl-Z
    case 28:  // Ctrl-backslash
      return;
    case 127:  // the Backspace key of most terminals
      keys.push_back(8);
      return;
    default:
      keys.push_back(byte);
  }
}

// A byte that ends or breaks a sequence: the decoder starts over from it.
void Restart(KeyDecoder& decoder, unsigned char byte, std::vector<int>& keys) {
  decoder.state = DecodeState::Ground;
  decoder.parameters.clear();
  Ground(decoder, byte, keys);
}

}  // namespace

void DecodeKeyByte(KeyDecoder& decoder, unsigned char byte, std::vector<int>& keys) {
  bool digit = byte >= '0' && byte <= '9';
  bool finalByte = byte >= 0x40 && byte <= 0x7e;
  switch (decoder.state) {
    case DecodeState::Ground:
      Ground(decoder, byte, keys);
      return;
    case DecodeState::Escape:
      if (byte == '[') {
        decoder.state = DecodeState::Csi;
      } else if (byte == 'O') {
        decoder.state = DecodeState::Ss3;
      } else if (int alt = AltKey(byte)) {
        // The terminal sends an Alt key as ESC and the key.
        keys.push_back(alt);
        decoder.state = DecodeState::Ground;
      } else {
        // ESC followed by anything else: the Esc key, then that byte on its own.
        keys.push_back(kKeyEscape);
        Restart(decoder, byte, keys);
      }
      return;
    case DecodeState::Csi:
      if (byte == '[' && decoder.parameters.empty()) {
        decoder.state = DecodeState::LinuxFunction;
      } else if (digit || byte == ';') {
        decoder.parameters += static_cast<char>(byte);
        if (decoder.parameters.size() > kLongestParameters) decoder.state = DecodeState::Ignore;
      } else if (finalByte || byte == '$') {
        Emit(keys, CsiKey(decoder.parameters, byte));
        decoder.state = DecodeState::Ground;
        decoder.parameters.clear();
      } else if (byte >= 0x20 && byte < 0x40) {
        decoder.state = DecodeState::Ignore;  // private or intermediate bytes: no key of ours
      } else {
        Restart(decoder, byte, keys);
      }
      return;
    case DecodeState::Ss3:
      if (digit && decoder.parameters.empty()) {
        decoder.parameters += static_cast<char>(byte);
      } else if (finalByte) {
        Emit(keys, Ss3Key(decoder.parameters, byte));
        decoder.state = DecodeState::Ground;
        decoder.parameters.clear();
      } else {
        Restart(decoder, byte, keys);
      }
      return;
    case DecodeState::LinuxFunction:
      decoder.state = DecodeState::Ground;
      if (byte >= 'A' && byte <= 'E') keys.push_back(FunctionKey(byte - 'A' + 1, kPlain));
      else if (byte < 0x20) Restart(decoder, byte, keys);
      return;
    case DecodeState::Utf8:
      if (byte < 0x80 || byte > 0xbf) {
        Restart(decoder, byte, keys);  // a broken character is dropped
        return;
      }
      decoder.parameters += static_cast<char>(byte);
      if (decoder.parameters.size() == decoder.utf8Length) {
        Emit(keys, Cp437ByteOf(decoder.parameters));
        decoder.state = DecodeState::Ground;
        decoder.parameters.clear();
      }
      return;
    case DecodeState::Ignore:
      if (finalByte) {
        decoder.state = DecodeState::Ground;
        decoder.parameters.clear();
      } else if (byte < 0x20) {
        Restart(decoder, byte, keys);
      }
      return;
  }
}

void DecodeKeyTimeout(KeyDecoder& decoder, std::vector<int>& keys) {
  if (decoder.state == DecodeState::Escape) keys.push_back(kKeyEscape);
  // ESC O that nothing follows was Alt-O, not the start of a function key.
  if (decoder.state == DecodeState::Ss3 && decoder.parameters.empty()) keys.push_back(AltKey('O'));
  decoder.state = DecodeState::Ground;
  decoder.parameters.clear();
}

bool DecodePending(const KeyDecoder& decoder) { return decoder.state != DecodeState::Ground; }

namespace {

// What the local keyboard holds between polls.
struct KeyboardState {
  int device = STDIN_FILENO;
  bool deviceEnded = false;
  KeyDecoder decoder;
  std::deque<int> waitingKeys;
  long long lastByteMillis = 0;  // when the bytes of a pending sequence last arrived
};

KeyboardState keyboard;

void Decoded(const std::vector<int>& keys) {
  keyboard.waitingKeys.insert(keyboard.waitingKeys.end(), keys.begin(), keys.end());
}

// Takes whatever the terminal has sent so far, without waiting.
void ReadTerminal() {
  std::vector<int> keys;
  while (!keyboard.deviceEnded) {
    pollfd ready{keyboard.device, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) break;
    unsigned char bytes[256];
    ssize_t got = read(keyboard.device, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (got <= 0) {
      // The terminal is gone (end of input, hang-up): no more keys will come from it.
      keyboard.deviceEnded = true;
      DecodeKeyTimeout(keyboard.decoder, keys);
      break;
    }
    for (ssize_t i = 0; i < got; ++i) DecodeKeyByte(keyboard.decoder, bytes[i], keys);
    keyboard.lastByteMillis = MonotonicMillis();
    if (static_cast<size_t>(got) < sizeof bytes) break;
  }
  if (DecodePending(keyboard.decoder) && MonotonicMillis() - keyboard.lastByteMillis >= kEscapeMillis)
    DecodeKeyTimeout(keyboard.decoder, keys);
  Decoded(keys);
}

}  // namespace

void KeyboardUseDevice(int fd) {
  keyboard = KeyboardState{};
  keyboard.device = fd;
  keyboard.deviceEnded = fd < 0;
}

void KeyboardReset() { keyboard = KeyboardState{}; }

int KeyboardDevice() { return keyboard.deviceEnded ? -1 : keyboard.device; }

bool LocalKeyWaiting() {
  // An ended keyboard has sent its last key, its pending escape already timed out.
  if (keyboard.waitingKeys.empty() && !keyboard.deviceEnded) ReadTerminal();
  return !keyboard.waitingKeys.empty();
}

int PeekLocalKey() { return LocalKeyWaiting() ? keyboard.waitingKeys.front() : -1; }

int TakeLocalKey() {
  if (!LocalKeyWaiting()) return -1;
  int key = keyboard.waitingKeys.front();
  keyboard.waitingKeys.pop_front();
  return key;
}

int KeyboardMillisToTimeout() {
  if (!DecodePending(keyboard.decoder)) return -1;
  long long left = keyboard.lastByteMillis + kEscapeMillis - MonotonicMillis();
  return left < 0 ? 0 : static_cast<int>(left);
}

void KeyboardCatchBreakKeys() {
  // The raw terminal sends these keys as bytes, which the decoder drops; one
  // that would still make signals of them is told not to.
  if (keyboard.deviceEnded || !isatty(keyboard.device)) return;
  termios settings{};
  if (tcgetattr(keyboard.device, &settings) == 0 && (settings.c_lflag & ISIG)) {
    settings.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    tcsetattr(keyboard.device, TCSADRAIN, &settings);
  }
}
