// The line reader against a plain statement of the reading rules, on files
// written from the input; a first byte of 1 pads the input so that it
// straddles the reader's chunk boundary (and so does 0x81), and a first byte
// of 0x80 or more reads it with CR LF, LF and CR each ending a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/system/text_reader.h"
#include "fuzz/scratch_file.h"

namespace {

struct Line {
  std::string text;
  bool ended;
  bool operator==(const Line&) const = default;
};

// Returns bytes up to the first Ctrl-Z, without their NULs.
std::string TextBeforeCtrlZ(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == 26) break;
    if (c != 0) text += c;
  }
  return text;
}

// The rules as the sysop reads them: Ctrl-Z ends the file, NULs are dropped,
// then a line runs to the next CR, an LF right after a CR is skipped, an LF
// elsewhere and a CR right after such an LF stay in the line, and a last line
// without its end counts when it holds anything. A file with no CR at all
// ends its lines with LF. The file is padding 'x's, then bytes.
std::vector<Line> ReferenceLines(size_t padding, const std::string& bytes) {
  const std::string text = TextBeforeCtrlZ(bytes);
  std::vector<Line> lines;
  std::string line(padding, 'x');
  if (text.find('\r') == std::string::npos) {
    for (char c : text) {
      if (c == '\n') {
        lines.push_back({line, true});
        line.clear();
      } else {
        line += c;
      }
    }
  } else {
    bool afterLoneLineFeed = false;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\r' && !afterLoneLineFeed) {
        lines.push_back({line, true});
        line.clear();
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        continue;
      }
      line += c;
      afterLoneLineFeed = c == '\n';
    }
  }
  if (!line.empty()) lines.push_back({line, false});
  return lines;
}

// The rules for files edited by hand: Ctrl-Z and NULs as above, then CR LF,
// LF and CR each end a line.
std::vector<Line> ReferenceLinesAnyEnd(size_t padding, const std::string& bytes) {
  const std::string text = TextBeforeCtrlZ(bytes);
  std::vector<Line> lines;
  std::string line(padding, 'x');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    lines.push_back({line, true});
    line.clear();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!line.empty()) lines.push_back({line, false});
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t padding = !input.empty() && (input[0] & 0x7f) == 1 ? 64 * 1024 - 3 : 0;
  WriteScratchFile(std::string(padding, 'x') + input);
  const LineEnds rule = !input.empty() && (input[0] & 0x80) ? LineEnds::Any : LineEnds::Dos;
  TextLineReader reader;
  if (!reader.Open(ScratchFile(), rule)) abort();
  std::vector<Line> lines;
  std::string text;
  while (reader.ReadLine(text)) {
    lines.push_back({text, reader.LastLineEnded()});
    if (lines.size() > input.size() + 1) abort();  // more lines than bytes: it does not end
  }
  if (!reader.AtEnd()) abort();
  const std::vector<Line> expected =
      rule == LineEnds::Any ? ReferenceLinesAnyEnd(padding, input) : ReferenceLines(padding, input);
  // Every line read with its end counts once in the tally.
  const LineEndTally& tally = reader.LineEndsMet();
  size_t ended = 0;
  for (const Line& line : lines) ended += line.ended ? 1 : 0;
  size_t tallied = 0;
  for (int count : tally.lines) tallied += static_cast<size_t>(count);
  if (tallied != ended) abort();
  if (lines != expected) {
    std::fprintf(stderr, "reader and rules differ: %zu lines read, %zu by the rules\n", lines.size(), expected.size());
    abort();
  }
  return 0;
}
