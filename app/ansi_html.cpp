#include "app/ansi_html.h"

#include <algorithm>
#include <cstring>

#include "door/console/cp437.h"

namespace {

// Light grey on black: a cell in it needs no span.
constexpr unsigned char kPlain = 0x07;
// Parameters past this make a sequence junk, as on the local console.
constexpr int kLargestParameter = 9999;
// Tab stops stand every this many columns.
constexpr int kTabStops = 8;

// ANSI colour numbers (red = 1) in DOS order (blue = 1).
constexpr int kDosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What one SGR parameter does; numbers without a row change nothing a DOS screen shows.
enum class Rendition : unsigned char { None, Reset, Bold, Blink, Reverse, Conceal, Foreground, Background };
struct RenditionStep {
  Rendition what = Rendition::None;
  int value = 0;  // the colour, or 1 to set and 0 to clear a flag
};
constexpr int kRenditionNumbers = 50;
constexpr auto kRendition = [] {
  std::array<RenditionStep, kRenditionNumbers> table{};
  table[0] = {Rendition::Reset, 0};
  table[1] = {Rendition::Bold, 1};
  table[5] = {Rendition::Blink, 1};
  table[7] = {Rendition::Reverse, 1};
  table[8] = {Rendition::Conceal, 1};
  table[22] = {Rendition::Bold, 0};
  table[25] = {Rendition::Blink, 0};
  table[27] = {Rendition::Reverse, 0};
  table[28] = {Rendition::Conceal, 0};
  for (size_t n = 0; n < 8; ++n) {
    table[30 + n] = {Rendition::Foreground, kDosColour[n]};
    table[40 + n] = {Rendition::Background, kDosColour[n]};
  }
  table[39] = {Rendition::Foreground, 7};
  table[49] = {Rendition::Background, 0};
  return table;
}();

// Bytes drawn as glyphs outside a sequence: all but NUL, BEL, BS, TAB, LF, CR and ESC.
constexpr auto kIsGlyph = [] {
  std::array<bool, 256> glyph{};
  glyph.fill(true);
  constexpr size_t kControls[] = {0, 7, 8, 9, 10, 13, 27};
  for (size_t control : kControls) glyph[control] = false;
  return glyph;
}();

// Returns the reference that stands for a character that could start or end
// markup, a value or a reference; null for any other character.
const char* MarkupReference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// A glyph's text, short enough to be copied without a call to the allocator.
struct GlyphText {
  unsigned char length = 0;
  char bytes[15] = {};
};

GlyphText GlyphTextOf(const std::string& text) {
  GlyphText glyph;
  glyph.length = static_cast<unsigned char>(text.copy(glyph.bytes, sizeof glyph.bytes));
  return glyph;
}

// Each byte's glyph as HTML text, and as that HTML within XML text; which
// bytes stand for themselves in both; each attribute's opening tag.
struct MarkupTables {
  std::array<GlyphText, 256> glyph;
  std::array<GlyphText, 256> glyphInXml;
  std::array<bool, 256> asIs{};
  std::array<std::string, 256> openTag;
};

const MarkupTables& Markup() {
  static const MarkupTables tables = [] {
    MarkupTables made;
    for (int byte = 0; byte < 256; ++byte) {
      const unsigned char b = static_cast<unsigned char>(byte);
      const char* reference = MarkupReference(static_cast<char>(b));
      const std::string html = reference ? reference : Cp437Glyph(b);
      made.glyph[b] = GlyphTextOf(html);
      made.glyphInXml[b] = GlyphTextOf(MarkupEscaped(html));
      made.asIs[b] = b >= 0x20 && b < 0x7F && !reference;
      made.openTag[b] = "<span class=\"" + AnsiClassesOf(b) + "\">";
    }
    return made;
  }();
  return tables;
}

// Appends the glyphs of cp437 as table gives them, runs of bytes that stand for themselves in one go.
void AppendGlyphs(std::string& out, std::string_view cp437, const std::array<GlyphText, 256>& table) {
  const MarkupTables& markup = Markup();
  const auto* bytes = reinterpret_cast<const unsigned char*>(cp437.data());
  for (size_t at = 0, end = cp437.size(); at < end;) {
    size_t run = at;
    while (run < end && markup.asIs[bytes[run]]) ++run;
    if (run > at) {
      out.append(cp437.data() + at, run - at);
      at = run;
      continue;
    }
    const GlyphText& glyph = table[bytes[at++]];
    out.append(glyph.bytes, glyph.length);
  }
}

}  // namespace

std::string AnsiClassesOf(unsigned char attribute) {
  std::string classes;
  auto add = [&](const std::string& name) {
    if (!classes.empty()) classes += ' ';
    classes += name;
  };
  if ((attribute & 0x0F) != kPlain) add("f" + std::to_string(attribute & 0x0F));
  if ((attribute & 0x70) != 0) add("b" + std::to_string((attribute >> 4) & 0x07));
  if ((attribute & 0x80) != 0) add("blink");
  return classes;
}

std::string HtmlText(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size());
  AppendGlyphs(text, cp437, Markup().glyph);
  return text;
}

void AppendHtmlTextInXml(std::string& out, std::string_view cp437) { AppendGlyphs(out, cp437, Markup().glyphInXml); }

std::string MarkupEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char byte : text) {
    const char* reference = MarkupReference(byte);
    if (reference) escaped += reference;
    else escaped += byte;
  }
  return escaped;
}

AnsiHtmlWriter::AnsiHtmlWriter(std::string& out) : out_(out) {}

void AnsiHtmlWriter::Write(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at < bytes.size(); ++at) {
    const unsigned char byte = data[at];
    switch (reading_) {
      case Reading::Text:
        if (!kIsGlyph[byte]) {
          ActOnText(byte);
          break;
        }
        // A run of glyphs is put on the line in one go, up to the line's end.
        {
          Row& row = ScreenRow(line_);
          const size_t limit = std::min(static_cast<size_t>(kAnsiColumns - column_), bytes.size() - at);
          Cell* cell = row.data() + column_;
          const unsigned char* glyph = data + at;
          size_t run = 0;
          while (run < limit && kIsGlyph[glyph[run]]) {
            cell[run] = {glyph[run], attribute_};
            ++run;
          }
          at += run - 1;
          column_ += static_cast<int>(run);
          // A DOS console wraps as soon as column 80 is written.
          if (column_ == kAnsiColumns) {
            column_ = 0;
            LineFeed();
          }
        }
        break;
      case Reading::Escape:
        if (byte == '[') {
          reading_ = Reading::Sequence;
          parameters_[0] = 0;
          parameterCount_ = 1;
          sequenceBroken_ = false;
          break;
        }
        // A control byte (ESC included) is acted on; any other byte after ESC goes with it.
        reading_ = Reading::Text;
        if (byte < 0x20) ActOnText(byte);
        break;
      case Reading::Sequence:
        // A broken sequence must not eat a line end or the text after it.
        if (byte < 0x20 || byte >= 0x7F) {
          reading_ = Reading::Text;
          --at;  // read again as text
        } else {
          ReadSequenceByte(byte);
        }
        break;
    }
  }
}

void AnsiHtmlWriter::Finish() {
  EmitScreen();
  blankRowsHeld_ = 0;
}

void AnsiHtmlWriter::ActOnText(unsigned char byte) {
  switch (byte) {
    case '\b':
      column_ = std::max(column_ - 1, 0);
      break;
    case '\t':
      column_ = std::min((column_ / kTabStops + 1) * kTabStops, kAnsiColumns - 1);
      break;
    case '\n':
      LineFeed();
      break;
    case '\r':
      column_ = 0;
      break;
    case '\x1b':
      reading_ = Reading::Escape;
      break;
    default:
      break;  // NUL and the bell show nothing
  }
}

void AnsiHtmlWriter::ReadSequenceByte(unsigned char byte) {
  if (byte >= '0' && byte <= '9') {
    int& value = parameters_[parameterCount_ - 1];
    if (sequenceBroken_) return;
    value = value * 10 + (byte - '0');
    if (value > kLargestParameter) sequenceBroken_ = true;
  } else if (byte == ';') {
    if (parameterCount_ == kMostParameters) sequenceBroken_ = true;
    else parameters_[parameterCount_++] = 0;
  } else if (byte < 0x40) {
    sequenceBroken_ = true;  // private markers ("?", "=", ...), ":" and intermediates
  } else {
    reading_ = Reading::Text;
    if (!sequenceBroken_) RunSequence(byte);
  }
}

int AnsiHtmlWriter::Count(int index) const {
  const int value = index < parameterCount_ ? parameters_[index] : 0;
  return value == 0 ? 1 : value;
}

void AnsiHtmlWriter::RunSequence(unsigned char final) {
  const int lastLine = kAnsiLines - 1, lastColumn = kAnsiColumns - 1;
  switch (final) {
    case 'm':
      SelectRendition();
      break;
    case 'A':
      line_ = std::max(line_ - Count(0), 0);
      break;
    case 'B':
      line_ = std::min(line_ + Count(0), lastLine);
      break;
    case 'C':
      column_ = std::min(column_ + Count(0), lastColumn);
      break;
    case 'D':
      column_ = std::max(column_ - Count(0), 0);
      break;
    case 'H':
    case 'f':
      line_ = std::min(Count(0), kAnsiLines) - 1;
      column_ = std::min(Count(1), kAnsiColumns) - 1;
      break;
    case 'J':
      if (parameters_[0] == 0) {
        Erase(line_, column_, lastColumn);
        for (int line = line_ + 1; line <= lastLine; ++line) Erase(line, 0, lastColumn);
      } else if (parameters_[0] == 1) {
        for (int line = 0; line < line_; ++line) Erase(line, 0, lastColumn);
        Erase(line_, 0, column_);
      } else if (parameters_[0] == 2) {
        EmitScreen();
        // The fresh screen is blanked in the colour of the moment, as the console blanks it.
        for (int line = 0; line <= lastLine; ++line) Erase(line, 0, lastColumn);
        line_ = column_ = 0;
      }
      break;
    case 'K':
      if (parameters_[0] == 0) Erase(line_, column_, lastColumn);
      else if (parameters_[0] == 1) Erase(line_, 0, column_);
      else if (parameters_[0] == 2) Erase(line_, 0, lastColumn);
      break;
    case 's':
      savedLine_ = line_;
      savedColumn_ = column_;
      break;
    case 'u':
      line_ = savedLine_;
      column_ = savedColumn_;
      break;
    default:
      break;  // other finals mean nothing to a DOS console
  }
}

void AnsiHtmlWriter::SelectRendition() {
  for (int i = 0; i < parameterCount_; ++i) {
    if (parameters_[i] >= kRenditionNumbers) continue;
    const RenditionStep step = kRendition[static_cast<size_t>(parameters_[i])];
    switch (step.what) {
      case Rendition::None:
        break;
      case Rendition::Reset:
        foreground_ = 7;
        background_ = 0;
        bold_ = blink_ = reverse_ = conceal_ = false;
        break;
      case Rendition::Bold:
        bold_ = step.value != 0;
        break;
      case Rendition::Blink:
        blink_ = step.value != 0;
        break;
      case Rendition::Reverse:
        reverse_ = step.value != 0;
        break;
      case Rendition::Conceal:
        conceal_ = step.value != 0;
        break;
      case Rendition::Foreground:
        foreground_ = step.value;
        break;
      case Rendition::Background:
        background_ = step.value;
        break;
    }
  }
  ComputeAttribute();
}

void AnsiHtmlWriter::ComputeAttribute() {
  int front = foreground_, back = background_;
  if (reverse_) std::swap(front, back);
  int value = front | (bold_ ? 0x08 : 0) | (back << 4) | (blink_ ? 0x80 : 0);
  // Concealed text takes its background colour, so it cannot be seen.
  if (conceal_) value = (value & 0xF0) | back;
  attribute_ = static_cast<unsigned char>(value);
}

void AnsiHtmlWriter::LineFeed() {
  if (line_ < kAnsiLines - 1) {
    ++line_;
    return;
  }
  // The top line scrolls off: it is final.
  Row& leaving = ScreenRow(0);
  EmitRow(leaving);
  leaving.fill(Cell{});
  top_ = (top_ + 1) % kAnsiLines;
}

void AnsiHtmlWriter::Erase(int line, int firstColumn, int lastColumn) {
  Row& row = ScreenRow(line);
  for (int column = firstColumn; column <= lastColumn; ++column) row[static_cast<size_t>(column)] = {' ', attribute_};
}

namespace {

// A blank on black looks the same in every foreground colour, blinking or not.
bool LooksBlank(unsigned char glyph, unsigned char attribute) { return glyph == ' ' && (attribute & 0x70) == 0; }

}  // namespace

void AnsiHtmlWriter::EmitRow(const Row& row) {
  size_t end = row.size();
  while (end > 0 && LooksBlank(row[end - 1].glyph, row[end - 1].attribute)) --end;
  if (end == 0) {
    ++blankRowsHeld_;
    return;
  }
  for (; blankRowsHeld_ > 0; --blankRowsHeld_, ++rowsWritten_)
    if (rowsWritten_ > 0) out_ += '\n';
  // The row is put together on the stack: at most a closing tag, an opening tag and a glyph per cell.
  char markup[kAnsiColumns * 48 + 16];
  size_t used = 0;
  auto put = [&](const char* bytes, size_t length) {
    std::memcpy(markup + used, bytes, length);
    used += length;
  };
  if (rowsWritten_ > 0) markup[used++] = '\n';
  ++rowsWritten_;
  const MarkupTables& tables = Markup();
  unsigned char open = kPlain;
  for (size_t column = 0; column < end; ++column) {
    const Cell cell = row[column];
    unsigned char look = cell.attribute;
    // A blank on black joins the run that stands when that run's background is black.
    if (LooksBlank(cell.glyph, look) && (open & 0x70) == 0) look = open;
    if (look != open) {
      if (open != kPlain) put("</span>", 7);
      if (look != kPlain) put(tables.openTag[look].data(), tables.openTag[look].size());
      open = look;
    }
    // Every glyph of a row is at most eight bytes: copied whole, without a branch.
    const GlyphText& glyph = tables.glyph[cell.glyph];
    std::memcpy(markup + used, glyph.bytes, 8);
    used += glyph.length;
  }
  if (open != kPlain) put("</span>", 7);
  out_.append(markup, used);
}

void AnsiHtmlWriter::EmitScreen() {
  for (int line = 0; line < kAnsiLines; ++line) {
    Row& row = ScreenRow(line);
    EmitRow(row);
    row.fill(Cell{});
  }
  // What was blank below the last row with something is no part of the page.
  blankRowsHeld_ = 0;
  top_ = 0;
}

std::string AnsiToHtml(std::string_view bytes) {
  std::string html;
  AnsiHtmlWriter writer(html);
  writer.Write(bytes);
  writer.Finish();
  return html;
}
