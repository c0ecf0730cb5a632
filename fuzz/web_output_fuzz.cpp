// The web output on any bytes. A page's rows are well-formed UTF-8 text in
// which the only markup is the renderer's own <span class="..."> with known
// classes, never nested, and a line feed between rows of at most 80 glyphs;
// written in two pieces cut anywhere they are the same. A feed entry made of
// any title and lines has exactly the markup of the same entry made of plain
// words, and its body, unescaped once, holds no markup but its <pre>.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/ansi_html.h"
#include "app/atom_feed.h"
#include "fuzz/fuzz_input.h"

namespace {

// Returns the length of the UTF-8 character at text[at], 0 when it is malformed or a control.
size_t CharacterAt(std::string_view text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x20 || lead == 0x7F) return 0;
  const size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return length;
}

const std::set<std::string>& KnownOpenTags() {
  static const std::set<std::string> tags = [] {
    std::set<std::string> made;
    for (int attribute = 0; attribute < 256; ++attribute)
      made.insert("<span class=\"" + AnsiClassesOf(static_cast<unsigned char>(attribute)) + "\">");
    return made;
  }();
  return tags;
}

// Checks the rows of a page; aborts on any markup the renderer does not write.
void CheckRows(std::string_view rows) {
  static const std::string kReferences[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
  bool inSpan = false;
  int glyphs = 0;
  for (size_t at = 0; at < rows.size();) {
    if (rows[at] == '\n') {
      if (inSpan) abort();  // a span never crosses a row
      glyphs = 0;
      ++at;
    } else if (rows.substr(at, 7) == "</span>") {
      if (!inSpan) abort();
      inSpan = false;
      at += 7;
    } else if (rows[at] == '<') {
      const size_t end = rows.find('>', at);
      if (end == std::string_view::npos || inSpan ||
          KnownOpenTags().count(std::string(rows.substr(at, end - at + 1))) == 0)
        abort();
      inSpan = true;
      at = end + 1;
    } else if (rows[at] == '&') {
      size_t length = 0;
      for (const std::string& reference : kReferences)
        if (rows.substr(at, reference.size()) == reference) length = reference.size();
      if (length == 0) abort();
      at += length;
      ++glyphs;
    } else {
      const size_t length = CharacterAt(rows, at);
      if (length == 0 || rows[at] == '>' || rows[at] == '"' || rows[at] == '\'') abort();
      at += length;
      ++glyphs;
    }
    if (glyphs > 80) abort();
  }
  if (inSpan) abort();
}

// Returns the tags of markup (everything from each < to its >), in order.
std::vector<std::string> TagsOf(std::string_view markup) {
  std::vector<std::string> tags;
  for (size_t at = markup.find('<'); at != std::string_view::npos; at = markup.find('<', at + 1)) {
    const size_t end = markup.find('>', at);
    if (end == std::string_view::npos) abort();
    tags.emplace_back(markup.substr(at, end - at + 1));
  }
  return tags;
}

void CheckFeedEntry(FuzzInput& input) {
  FeedEntry entry{"urn:uuid:0", "", {2025, 3, 15, 0}, {}};
  FeedEntry plain = entry;
  plain.title = "title";
  for (unsigned char lines = input.Next() % 4; lines > 0 && !input.Done(); --lines) {
    std::string line;
    for (unsigned char length = input.Next() % 24; length > 0 && !input.Done(); --length)
      line += static_cast<char>(input.Next());
    entry.lines.push_back(line);
    plain.lines.push_back("line");
  }
  while (!input.Done()) entry.title += static_cast<char>(input.Next());
  const std::string xml = AtomFeedEntry(entry, "https://bbs.example.org/a.html");
  if (TagsOf(xml) != TagsOf(AtomFeedEntry(plain, "https://bbs.example.org/a.html"))) abort();
  // The content's HTML, as a feed reader has it after the XML: references to & < > only, and <pre> around text.
  const size_t start = xml.find("<content type=\"html\">") + 21, end = xml.find("</content>");
  std::string html;
  const std::string_view body(xml.data() + start, end - start);
  for (size_t at = 0; at < body.size(); ++at) {
    if (body[at] == '<' || body[at] == '>') abort();
    if (body[at] != '&') {
      html += body[at];
      continue;
    }
    bool known = false;
    for (const auto& [reference, character] :
         {std::pair<std::string_view, char>{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}}) {
      if (body.substr(at, reference.size()) != reference) continue;
      html += character;
      at += reference.size() - 1;
      known = true;
    }
    if (!known) abort();
  }
  if (!html.starts_with("<pre>\n") || !html.ends_with("</pre>")) abort();
  if (TagsOf(std::string_view(html).substr(5, html.size() - 11)).size() != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzInput input{data + 1, size - 1};
  if (data[0] % 2 == 1) {
    CheckFeedEntry(input);
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string whole = AnsiToHtml(bytes);
  CheckRows(whole);
  // Cut where the first byte says.
  const size_t cut = bytes.empty() ? 0 : data[0] % bytes.size();
  std::string pieces;
  AnsiHtmlWriter writer(pieces);
  writer.Write(bytes.substr(0, cut));
  writer.Write(bytes.substr(cut));
  writer.Finish();
  if (pieces != whole) abort();
  return 0;
}
