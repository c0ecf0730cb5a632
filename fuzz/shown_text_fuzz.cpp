// Following what a display puts on the caller's screen does not depend on how
// the text is cut into pieces: any text scanned whole and scanned in pieces cut
// anywhere (inside an escape sequence or a run of glyphs) counts the same rows
// and clears and ends with the same column, colours and sequence state. The
// whole text takes the fast paths (a sequence read at once, glyphs eight at a
// time); cut pieces take the byte-by-byte reader across the cuts. And a text
// that ShownTextMayClear passes holds no clear screen from any screen state:
// scanned after each prefix of the input, it never ends a stretch with one.
// And the text cut just after any of its line feeds, the two parts followed
// apart (the second from ShownTextAfterLineFeed) and joined, ends as the
// whole does, unless the join says the second part needs following again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "door/session/shown_text.h"

namespace {

struct Followed {
  long long rows = 0;
  long long clears = 0;
  ShownText shown;
};

// Scans text in pieces of the given lengths (the rest as one last piece).
Followed Follow(std::string_view text, const size_t* cuts, size_t cutCount) {
  Followed followed;
  auto scan = [&](std::string_view piece) {
    while (!piece.empty()) {
      const Stretch stretch = ShownTextScan(followed.shown, piece);
      if (stretch.end == StretchEnd::LineEnd || stretch.end == StretchEnd::Wrap) ++followed.rows;
      if (stretch.end == StretchEnd::Clear) ++followed.clears;
      // Only a wrap may take nothing, and the next scan then takes the glyph.
      if (stretch.length == 0 && stretch.end != StretchEnd::Wrap) abort();
      piece.remove_prefix(stretch.length);
    }
  };
  for (size_t cut = 0; cut < cutCount && !text.empty(); ++cut) {
    const size_t length = std::min(cuts[cut], text.size());
    scan(text.substr(0, length));
    text.remove_prefix(length);
  }
  scan(text);
  return followed;
}

bool Same(const Followed& a, const Followed& b) {
  if (a.rows != b.rows || a.clears != b.clears) return false;
  const ShownText &x = a.shown, &y = b.shown;
  if (x.column != y.column || x.savedColumn != y.savedColumn || !(x.colours == y.colours) || x.read != y.read)
    return false;
  if (x.read != ShownRead::Sequence) return true;
  if (x.parameterCount != y.parameterCount || x.sequenceBroken != y.sequenceBroken) return false;
  for (int at = 0; at < x.parameterCount; ++at)
    if (x.parameters[at] != y.parameters[at]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes choose where the text is cut: each piece 1 to 16 bytes long.
  constexpr size_t kCutBytes = 8;
  if (size < kCutBytes) return 0;
  size_t cuts[kCutBytes];
  for (size_t at = 0; at < kCutBytes; ++at) cuts[at] = 1 + data[at] % 16;
  const std::string_view text(reinterpret_cast<const char*>(data + kCutBytes), size - kCutBytes);
  const Followed whole = Follow(text, nullptr, 0);
  // Every byte cut apart, and cut as the input says.
  size_t ones[kCutBytes * 64];
  for (size_t& one : ones) one = 1;
  const Followed bytewise = Follow(text, ones, text.size() < std::size(ones) ? text.size() : std::size(ones));
  const Followed cut = Follow(text, cuts, kCutBytes);
  if (!Same(whole, bytewise) || !Same(whole, cut)) abort();
  // Joined at each line feed (the first few, and the last).
  int joins = 0;
  for (size_t lineFeed = text.find('\n'); lineFeed != std::string_view::npos && joins < 8;
       lineFeed = text.find('\n', lineFeed + 1), ++joins) {
    if (joins == 7) lineFeed = text.rfind('\n');
    Followed first = Follow(text.substr(0, lineFeed + 1), nullptr, 0);
    Followed second;
    second.shown = ShownTextAfterLineFeed();
    const std::string_view rest = text.substr(lineFeed + 1);
    for (std::string_view left = rest; !left.empty();) {
      const Stretch stretch = ShownTextScan(second.shown, left);
      if (stretch.end == StretchEnd::LineEnd || stretch.end == StretchEnd::Wrap) ++second.rows;
      if (stretch.end == StretchEnd::Clear) ++second.clears;
      left.remove_prefix(stretch.length);
    }
    Followed joined{first.rows + second.rows, first.clears + second.clears, {}};
    if (!ShownTextJoin(first.shown, second.shown, joined.shown)) {
      // Only a cursor restored before the second part saved one refuses the join.
      if (rest.find('u') == std::string_view::npos) abort();
      continue;
    }
    if (!Same(whole, joined)) abort();
  }
  // The text's second half, after each of a few states the first half leaves (mid-sequence ones included).
  const std::string_view second = text.substr(text.size() / 2);
  if (!ShownTextMayClear(second))
    for (size_t lead = 0; lead <= text.size() / 2 && lead < 16; ++lead) {
      const Followed after = Follow(text.substr(text.size() / 2 - lead), &lead, 1);
      const Followed before = Follow(text.substr(text.size() / 2 - lead, lead), nullptr, 0);
      if (after.clears != before.clears) abort();
    }
  return 0;
}
