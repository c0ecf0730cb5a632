#include "door/session/shown_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "door/console/screen.h"

namespace {

constexpr int kLastColumn = kScreenColumns;
constexpr int kFullRow = kScreenColumns + 1;
constexpr int kTabWidth = 8;
constexpr int kLargestParameter = 9999;

// The console's glyph bytes, looked up here without a call a byte: a long display scans every byte.
const std::array<bool, 256> kGlyph = [] {
  std::array<bool, 256> glyph{};
  for (size_t byte = 0; byte < glyph.size(); ++byte)
    glyph[byte] = ConsoleShowsAsGlyph(static_cast<unsigned char>(byte));
  return glyph;
}();

// Every byte from a blank up is a glyph; only some below it are.
constexpr unsigned char kFirstPrintable = 0x20;

// Returns how many of bytes[0..most) are glyphs before the first that is none.
size_t GlyphRun(const unsigned char* bytes, size_t most) {
  // Eight at a time: the lowest byte below a blank is found at once, and one
  // that the console draws (most controls) lets the run go on past it.
  constexpr uint64_t kEachByte = 0x0101010101010101, kTopBits = 0x8080808080808080;
  constexpr int kBitsPerByte = 8;
  size_t run = 0;
  // The first byte in memory is the lowest only on a little-endian machine.
  while (std::endian::native == std::endian::little && run + sizeof(uint64_t) <= most) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + run, sizeof word);
    const uint64_t belowBlank = (word - kEachByte * kFirstPrintable) & ~word & kTopBits;
    if (belowBlank == 0) {
      run += sizeof word;
      continue;
    }
    run += static_cast<size_t>(std::countr_zero(belowBlank) / kBitsPerByte);
    if (!kGlyph[bytes[run]]) return run;
    ++run;
  }
  while (run < most && kGlyph[bytes[run]]) ++run;
  return run;
}

// A count parameter: missing or 0 means 1.
int CountAt(const ShownText& shown, int index) {
  const int value = index < shown.parameterCount ? shown.parameters[index] : 0;
  return value == 0 ? 1 : value;
}

// The column a move starts from: a full row's cursor stands on column 80.
int MoveFrom(const ShownText& shown) { return std::min(shown.column, kLastColumn); }

// Takes the extended colour at parameters[at] (38 or 48, then 5;n or 2;r;g;b)
// into colour, setting taken; returns how many parameters it used after the first.
int TakeExtendedColour(const ShownText& shown, int at, int& colour, bool& taken) {
  const int left = shown.parameterCount - at - 1;
  const int* next = shown.parameters + at + 1;
  auto byte = [](int value) { return std::min(value, 255); };
  taken = true;
  if (left >= 2 && next[0] == 5) {
    colour = kIndexedColour + byte(next[1]);
    return 2;
  }
  if (left >= 4 && next[0] == 2) {
    colour = kDirectColour + (byte(next[1]) << 16) + (byte(next[2]) << 8) + byte(next[3]);
    return 4;
  }
  taken = false;
  return left;  // malformed: the rest of the sequence means nothing sure
}

// Appends ";" and the parameters that set colour, 38 or 48 leading an extended one.
void AppendColour(std::string& sequence, int colour, int extendedLead) {
  if (colour == kDefaultColour) return;
  sequence += ';';
  if (colour >= kDirectColour) {
    const int rgb = colour - kDirectColour;
    sequence += std::to_string(extendedLead) + ";2;" + std::to_string(rgb >> 16) + ";" +
                std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
  } else if (colour >= kIndexedColour) {
    sequence += std::to_string(extendedLead) + ";5;" + std::to_string(colour - kIndexedColour);
  } else {
    sequence += std::to_string(colour);
  }
}

// The colour fields a text may set, as bits of ShownText::coloursSet.
constexpr unsigned kBoldSet = 1, kUnderlineSet = 2, kBlinkSet = 4, kReverseSet = 8, kConcealSet = 16;
constexpr unsigned kForegroundSet = 32, kBackgroundSet = 64;
constexpr unsigned kEveryColourSet = 127;

// The flags a prompt can change, each with the parameters that set and clear it.
struct RenditionFlag {
  int setBy, clearedBy;
  bool ShownColours::*flag;
  unsigned sets;
};
constexpr RenditionFlag kRenditionFlags[] = {{1, 22, &ShownColours::bold, kBoldSet},
                                             {4, 24, &ShownColours::underline, kUnderlineSet},
                                             {5, 25, &ShownColours::blink, kBlinkSet},
                                             {7, 27, &ShownColours::reverse, kReverseSet},
                                             {8, 28, &ShownColours::conceal, kConcealSet}};

// What one SGR parameter does to the colours a prompt must restore.
enum class Rendition : unsigned char { None, Reset, SetFlag, ClearFlag, Foreground, Background, Extended };

struct RenditionStep {
  Rendition does = Rendition::None;
  bool ShownColours::*flag = nullptr;
  int ShownColours::*colour = nullptr;  // Foreground, Background and Extended
  unsigned sets = 0;                    // the field it sets, of ShownText::coloursSet
  unsigned extendedSets = 0;            // Extended: the field it sets when well formed
};

// Every parameter past the table's end does nothing: faint, italic and the rest
// are left to the art, since a prompt does not touch them.
constexpr int kRenditionParameters = 108;

// Each parameter's step, looked up: a long display runs several a row.
constexpr auto kRenditionSteps = [] {
  std::array<RenditionStep, kRenditionParameters> steps{};
  steps[0] = {Rendition::Reset, nullptr, nullptr, kEveryColourSet};
  for (const RenditionFlag& known : kRenditionFlags) {
    steps[static_cast<size_t>(known.setBy)] = {Rendition::SetFlag, known.flag, nullptr, known.sets};
    steps[static_cast<size_t>(known.clearedBy)] = {Rendition::ClearFlag, known.flag, nullptr, known.sets};
  }
  const RenditionStep foreground{Rendition::Foreground, nullptr, &ShownColours::foreground, kForegroundSet};
  const RenditionStep background{Rendition::Background, nullptr, &ShownColours::background, kBackgroundSet};
  for (size_t at = 0; at < 8; ++at) {
    steps[30 + at] = steps[90 + at] = foreground;
    steps[40 + at] = steps[100 + at] = background;
  }
  steps[39] = foreground;
  steps[49] = background;
  steps[38] = {Rendition::Extended, nullptr, &ShownColours::foreground, 0, kForegroundSet};
  steps[48] = {Rendition::Extended, nullptr, &ShownColours::background, 0, kBackgroundSet};
  return steps;
}();

void SelectRendition(ShownText& shown) {
  ShownColours& colours = shown.colours;
  for (int at = 0; at < shown.parameterCount; ++at) {
    const int value = shown.parameters[at];
    if (value >= kRenditionParameters) continue;
    const RenditionStep& step = kRenditionSteps[static_cast<size_t>(value)];
    shown.coloursSet |= step.sets;
    switch (step.does) {
      case Rendition::None:
        break;
      case Rendition::Reset:
        colours = ShownColours{};
        break;
      case Rendition::SetFlag:
        colours.*step.flag = true;
        break;
      case Rendition::ClearFlag:
        colours.*step.flag = false;
        break;
      case Rendition::Foreground:
      case Rendition::Background:
        colours.*step.colour = value == 39 || value == 49 ? kDefaultColour : value;
        break;
      case Rendition::Extended: {
        bool taken = false;
        at += TakeExtendedColour(shown, at, colours.*step.colour, taken);
        if (taken) shown.coloursSet |= step.extendedSets;
        break;
      }
    }
  }
}

// Acts on a finished sequence; returns true for a clear screen.
bool RunSequence(ShownText& shown, unsigned char final) {
  switch (final) {
    case 'm':
      SelectRendition(shown);
      return false;
    case 'C':
      shown.column = std::min(MoveFrom(shown) + CountAt(shown, 0), kLastColumn);
      return false;
    case 'D':
      shown.column = std::max(MoveFrom(shown) - CountAt(shown, 0), 1);
      return false;
    case 'G':
      shown.column = std::clamp(CountAt(shown, 0), 1, kLastColumn);
      return false;
    case 'H':
    case 'f':
      shown.column = std::clamp(CountAt(shown, 1), 1, kLastColumn);
      return false;
    case 's':
      shown.savedColumn = shown.column;
      return false;
    case 'u':
      if (shown.savedColumn == kUnknownSavedColumn) {
        // Saved before a part followed apart began: the join finds out and follows it again.
        shown.restoredUnknownColumn = true;
        shown.column = 1;
        return false;
      }
      shown.column = shown.savedColumn;
      return false;
    case 'J':
      if (shown.parameters[0] != 2) return false;
      shown.column = 1;
      return true;
    default:
      return false;
  }
}

void StartSequence(ShownText& shown) {
  shown.read = ShownRead::Sequence;
  shown.parameters[0] = 0;
  shown.parameterCount = 1;
  shown.sequenceBroken = false;
}

// Reads one byte of a sequence; returns true when it finished a clear screen.
bool ReadSequenceByte(ShownText& shown, unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    int& value = shown.parameters[shown.parameterCount - 1];
    value = std::min(value * 10 + (byte - '0'), kLargestParameter);
  } else if (byte == ';') {
    if (shown.parameterCount == kShownMostParameters) shown.sequenceBroken = true;
    else shown.parameters[shown.parameterCount++] = 0;
  } else if (byte >= 0x20 && byte <= 0x3F) {
    shown.sequenceBroken = true;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    shown.read = ShownRead::Text;
    return !shown.sequenceBroken && RunSequence(shown, byte);
  }
  return false;
}

// Reads a control sequence that stands whole in bytes[at..size), at just past
// its ESC [, and acts on it, as the byte-by-byte reader would but with the
// parameter at hand in a register (a display reads several sequences a row,
// and this way costs a fifth less of the whole scan); returns where the text goes on after its final
// byte, or 0 when it does not end within the text or holds more than digits
// and semicolons, for the byte-by-byte reader to take. cleared tells of a clear screen.
size_t WholeSequence(ShownText& shown, const unsigned char* bytes, size_t at, size_t size, bool& cleared) {
  int count = 1;
  int value = 0;
  for (; at < size; ++at) {
    const unsigned char byte = bytes[at];
    if (byte >= '0' && byte <= '9') {
      value = std::min(value * 10 + (byte - '0'), kLargestParameter);
    } else if (byte == ';' && count < kShownMostParameters) {
      shown.parameters[count - 1] = value;
      value = 0;
      ++count;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      shown.parameters[count - 1] = value;
      shown.parameterCount = count;
      shown.read = ShownRead::Text;
      cleared = RunSequence(shown, byte);
      return at + 1;
    } else {
      return 0;
    }
  }
  return 0;
}

}  // namespace

Stretch ShownTextScan(ShownText& shown, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = bytes[at];
    if (shown.read == ShownRead::Sequence) {
      // As on the local console, a control byte breaks a sequence off and is acted on.
      if (byte >= 0x20 && byte < 0x7F) {
        if (ReadSequenceByte(shown, byte)) return {at + 1, StretchEnd::Clear};
        continue;
      }
      shown.read = ShownRead::Text;
    } else if (shown.read == ShownRead::Escape) {
      shown.read = ShownRead::Text;
      if (byte == '[') {
        StartSequence(shown);
        continue;
      }
      if (byte >= 0x20) continue;  // a two-byte sequence: no column
    }
    if (kGlyph[byte]) {
      // A run of glyphs at once: the row's room, or up to the next byte that is none.
      const size_t room = static_cast<size_t>(kFullRow - shown.column);
      if (room == 0) {
        shown.column = 1;
        return {at, StretchEnd::Wrap};
      }
      const size_t run = GlyphRun(bytes + at, std::min(room, text.size() - at));
      shown.column += static_cast<int>(run);
      at += run - 1;
      continue;
    }
    switch (byte) {
      case '\n':
        // Files hold CR LF; a line feed alone is taken as meant the same.
        shown.column = 1;
        return {at + 1, StretchEnd::LineEnd};
      case '\r':
        shown.column = 1;
        break;
      case '\b':
        shown.column = std::max(MoveFrom(shown) - 1, 1);
        break;
      case '\t':
        shown.column = std::min((MoveFrom(shown) - 1) / kTabWidth * kTabWidth + kTabWidth + 1, kLastColumn);
        break;
      case 0x1b:
        if (at + 1 < text.size() && bytes[at + 1] == '[') {
          bool cleared = false;
          if (const size_t next = WholeSequence(shown, bytes, at + 2, text.size(), cleared); next > 0) {
            if (cleared) return {next, StretchEnd::Clear};
            at = next - 1;
            break;
          }
        }
        shown.read = ShownRead::Escape;
        break;
      default:
        break;  // NUL and BEL take no column
    }
  }
  return {text.size(), StretchEnd::Open};
}

bool ShownTextMayClear(std::string_view text) {
  for (size_t at = text.find('J'); at != std::string_view::npos; at = text.find('J', at + 1)) {
    if (at == 0) return true;
    const char before = text[at - 1];
    if ((before >= '0' && before <= '9') || before == ';') return true;
  }
  return false;
}

void ShownTextTake(ShownText& shown, std::string_view text) {
  while (!text.empty()) text.remove_prefix(ShownTextScan(shown, text).length);
}

ShownText ShownTextAfterLineFeed() {
  ShownText shown;
  shown.savedColumn = kUnknownSavedColumn;
  return shown;
}

bool ShownTextJoin(const ShownText& first, const ShownText& second, ShownText& joined) {
  if (second.restoredUnknownColumn) return false;
  ShownText result = second;
  if (second.savedColumn == kUnknownSavedColumn) result.savedColumn = first.savedColumn;
  // What the second part never set stands as the first left it.
  const unsigned set = second.coloursSet;
  for (const RenditionFlag& known : kRenditionFlags)
    if (!(set & known.sets)) result.colours.*known.flag = first.colours.*known.flag;
  if (!(set & kForegroundSet)) result.colours.foreground = first.colours.foreground;
  if (!(set & kBackgroundSet)) result.colours.background = first.colours.background;
  result.coloursSet = first.coloursSet | set;
  result.restoredUnknownColumn = first.restoredUnknownColumn;
  // A second part that read no sequence leaves the last one's parameters as the first's.
  if (second.parameterCount == 0) {
    std::copy(std::begin(first.parameters), std::end(first.parameters), std::begin(result.parameters));
    result.parameterCount = first.parameterCount;
    result.sequenceBroken = first.sequenceBroken;
  }
  joined = result;
  return true;
}

std::string ShownColoursSequence(const ShownColours& colours) {
  std::string sequence = "\x1b[0";
  for (const RenditionFlag& known : kRenditionFlags)
    if (colours.*known.flag) sequence += ";" + std::to_string(known.setBy);
  AppendColour(sequence, colours.foreground, 38);
  AppendColour(sequence, colours.background, 48);
  return sequence + "m";
}
