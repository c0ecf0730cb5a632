// The two entry layouts on any title, date and body that the editor lets
// through: frames exactly 79 columns wide and no line wider, the title and
// body lines present in order, the graphics copy the plain one plus colours,
// and the entry file read back line for line by the line reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/entry_layout.h"
#include "door/system/text_reader.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_file.h"

namespace {

using Input = FuzzInput;
const auto& kColours = kFuzzColours;

// Returns a text of at most longest characters as the editor takes them: printable, no ESC.
std::string TypedText(Input& input, size_t longest) {
  const size_t length = input.Next() % (longest + 1);
  std::string text;
  for (size_t i = 0; i < length && !input.Done(); ++i) {
    unsigned char c = input.Next();
    text += static_cast<char>(c < 32 || c == 127 ? ' ' + c % 95 : c);
  }
  return text;
}

std::string WithoutColours(std::string line) {
  for (const std::string& colour : kColours)
    for (size_t at; (at = line.find(colour)) != std::string::npos;) line.erase(at, colour.size());
  return line;
}

std::string TwoDigits(Input& input) {
  const unsigned value = input.Next() % 100;
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size};
  const int style = 1 + input.Next() % 2;
  TypedEntry entry;
  entry.stamp = TwoDigits(input) + "-" + TwoDigits(input) + "-" + TwoDigits(input);
  entry.postingDate = TwoDigits(input) + "-" + TwoDigits(input) + "-" + TwoDigits(input);
  entry.title = TypedText(input, 50);
  if (entry.title.empty()) entry.title = "T";
  const size_t bodyLines = input.Next() % 100;
  for (size_t i = 0; i < bodyLines && !input.Done(); ++i) entry.body.push_back(TypedText(input, 75));

  const std::vector<std::string> plain = PlainCopyLines(entry, style);
  const std::vector<std::string> graphics = GraphicsCopyLines(entry, style, kColours);
  const size_t frameLines =
      style == 1 ? 4 : 5;  // the stamp and the frame around title and date, and style 2's bottom line
  if (plain.size() != entry.body.size() + frameLines || graphics.size() != plain.size()) abort();
  if (plain[0] != entry.stamp || graphics[0] != entry.stamp) abort();
  for (size_t i = 1; i < plain.size(); ++i) {
    // Style 2 draws its box around the body too; only its tab on top is narrower.
    const bool fullWidth = style == 1 ? i <= 3 : i >= 2;
    if (plain[i].size() > 79 || (fullWidth && plain[i].size() != 79)) abort();
    if (WithoutColours(graphics[i]) != plain[i]) abort();
  }
  if (plain[2].find(entry.title) == std::string::npos || plain[2].find(entry.postingDate) == std::string::npos) abort();
  for (size_t i = 0; i < entry.body.size(); ++i)
    if (plain[4 + i].find(entry.body[i]) == std::string::npos) abort();

  WriteScratchFile(EntryFileBytes(graphics));
  TextLineReader reader;
  if (!reader.Open(ScratchFile())) abort();
  std::string line;
  for (const std::string& expected : graphics)
    if (!reader.ReadLine(line) || line != expected || !reader.LastLineEnded()) abort();
  if (reader.ReadLine(line)) abort();
  return 0;
}
