// The NEWS builder on entries of both layouts and imported ones, with or
// without a header or a graphics copy: each NEWS file holds the header, then
// every entry's lines without its stamp, newest first, and nothing else; with
// nothing to show there are no NEWS files at all.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/entry_layout.h"
#include "app/entry_store.h"
#include "app/news_builder.h"
#include "app/news_state.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_file.h"

namespace {

using Input = FuzzInput;
const auto& kColours = kFuzzColours;

// Returns a line of at most longest bytes that the line reader gives back as
// written: no CR, LF, NUL or Ctrl-Z; printable only when typed.
std::string LineFrom(Input& input, size_t longest, bool typed) {
  const size_t length = input.Next() % (longest + 1);
  std::string text;
  for (size_t i = 0; i < length && !input.Done(); ++i) {
    unsigned char c = input.Next();
    if (typed && (c < 32 || c == 127)) c = static_cast<unsigned char>(' ' + c % 95);
    if (c == 13 || c == 10 || c == 0 || c == 26) c = 'x';
    text += static_cast<char>(c);
  }
  return text;
}

std::vector<std::string> LinesFrom(Input& input, size_t most, bool typed) {
  std::vector<std::string> lines(input.Next() % (most + 1));
  for (std::string& line : lines) line = LineFrom(input, 90, typed);
  return lines;
}

// Returns the folder the conference lives in, made once for the process.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = ScratchFile() + "-news-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
  }();
  return folder;
}

// Removes what the last input left in the folder.
void EmptyFolder() {
  DIR* dir = opendir(Folder().c_str());
  if (!dir) abort();
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.' || entry->d_name[1] == 'n') unlinkat(dirfd(dir), entry->d_name, 0);
  closedir(dir);
}

std::string ReadWhole(const std::string& name) {
  std::string bytes;
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return "<missing>";
  char chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

void WriteWhole(const std::string& name, const std::string& bytes) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) abort();
  std::fclose(file);
}

// Appends lines from the first'th on, each with CR LF, to bytes.
void Append(std::string& bytes, const std::vector<std::string>& lines, size_t first) {
  for (size_t i = first; i < lines.size(); ++i) bytes += lines[i] + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size};
  EmptyFolder();
  ResetNewsState();
  news.settings.conferences.resize(1);
  news.settings.Conference(1) = {"Fuzz", Folder() + "/E", Folder() + "/N", Folder() + "/NG", ""};
  news.currentConference = 1;

  std::string plainNews, graphicsNews;
  if (input.Next() & 1) {
    const std::vector<std::string> plain = LinesFrom(input, 4, false), graphics = LinesFrom(input, 4, false);
    WriteWhole(PlainName(0), EntryFileBytes(plain));
    WriteWhole(GraphicsName(0), EntryFileBytes(graphics));
    Append(plainNews, plain, 0);
    Append(graphicsNews, graphics, 0);
  }
  const int count = input.Next() % 6;
  std::vector<std::string> plainParts(static_cast<size_t>(count) + 1), graphicsParts(plainParts.size());
  for (int n = 1; n <= count; ++n) {
    std::vector<std::string> plain, graphics;
    const unsigned kind = input.Next();
    if (kind % 3 == 2) {
      plain = ImportedCopyLines("00-00-00", LinesFrom(input, 5, false));
      graphics = ImportedCopyLines("00-00-00", LinesFrom(input, 5, false));
    } else {
      TypedEntry entry{"00-00-00", "03-15-25", LineFrom(input, 50, true), LinesFrom(input, 5, true)};
      if (entry.title.empty()) entry.title = "T";
      for (std::string& line : entry.body) line.resize(std::min<size_t>(line.size(), 72));
      plain = PlainCopyLines(entry, 1 + static_cast<int>(kind % 3));
      graphics = GraphicsCopyLines(entry, 1 + static_cast<int>(kind % 3), kColours);
    }
    const bool withGraphics = (kind & 8) == 0;
    WriteWhole(PlainName(n), EntryFileBytes(plain));
    if (withGraphics) WriteWhole(GraphicsName(n), EntryFileBytes(graphics));
    // Without its graphics copy an entry shows its plain lines to graphics callers too.
    Append(plainParts[static_cast<size_t>(n)], plain, 1);
    Append(graphicsParts[static_cast<size_t>(n)], withGraphics ? graphics : plain, 1);
  }
  for (int n = count; n >= 1; --n) {
    plainNews += plainParts[static_cast<size_t>(n)];
    graphicsNews += graphicsParts[static_cast<size_t>(n)];
  }
  news.entryCount = count;
  BuildNewsFiles();
  if (!news.fileProblems.empty()) abort();
  if (plainNews.empty()) {
    if (ReadWhole(Folder() + "/N") != "<missing>" || ReadWhole(Folder() + "/NG") != "<missing>") abort();
  } else if (ReadWhole(Folder() + "/N") != plainNews || ReadWhole(Folder() + "/NG") != graphicsNews) {
    abort();
  }
  return 0;
}
