// Local console throughput: a 64 KiB ANSI file written with LocalWrite and
// drawn on a terminal (here /dev/null), as a NEWS file display does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/console/renderer.h"
#include "door/console/screen.h"
#include "door/session/output.h"

namespace {

// Returns the lines (each with its CR LF) of an ANSI file of at least 64 KiB:
// colour changes, cursor moves, code-page-437 art and line breaks.
const std::vector<std::string>& AnsiFileLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made;
    size_t total = 0;
    for (int n = 0; total < 64 * 1024; ++n) {
      std::string line;
      line += "\x1b[0;1;3" + std::to_string(1 + n % 7) + "m\xc9\xcd\xcd\xcd\xcd\xbb ";
      line += "\x1b[0;3" + std::to_string(n % 8) + ";4" + std::to_string((n / 8) % 8) + "mNews entry ";
      line += std::to_string(n);
      line += "\x1b[5C\xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0\x1b[3D";
      line += "\x1b[0;1;37mPosted 01-15-94 \x1b[0;36m\xb3 expires never \xb3";
      if (n % 5 == 0) line += "\x1b[K";
      if (n % 9 == 0) line += std::string(90, '\xc4');  // runs past column 80
      line += "\x1b[0m\r\n";
      total += line.size();
      made.push_back(line);
    }
    return made;
  }();
  return lines;
}

const std::string& AnsiFile() {
  static const std::string file = [] {
    std::string whole;
    for (const std::string& line : AnsiFileLines()) whole += line;
    return whole;
  }();
  return file;
}

class DevNull {
 public:
  DevNull() : fd_(open("/dev/null", O_WRONLY)) {}
  ~DevNull() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The whole file in one LocalWrite, then one draw.
void BM_WholeFileThenOneDraw(benchmark::State& state) {
  DevNull terminal;
  const std::string& file = AnsiFile();
  RendererUseOutput(terminal.fd());
  for (auto _ : state) {
    ScreenReset();
    LocalWrite(file);
    ConsoleFlush();
  }
  RendererUseOutput(-1);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<size_t>(state.iterations()) * file.size()));
}
BENCHMARK(BM_WholeFileThenOneDraw);

// One LocalWrite per line, drawn as the program draws: every ~30 ms and at the end.
void BM_PerLineDrawnAsTheProgramDoes(benchmark::State& state) {
  DevNull terminal;
  const auto& lines = AnsiFileLines();
  RendererUseOutput(terminal.fd());
  for (auto _ : state) {
    ScreenReset();
    for (const std::string& line : lines) LocalWrite(line);
    ConsoleFlush();
  }
  RendererUseOutput(-1);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<size_t>(state.iterations()) * AnsiFile().size()));
}
BENCHMARK(BM_PerLineDrawnAsTheProgramDoes);

// The worst case: a draw after every line, as if a wait began after each.
void BM_PerLineDrawnAfterEveryLine(benchmark::State& state) {
  DevNull terminal;
  const auto& lines = AnsiFileLines();
  RendererUseOutput(terminal.fd());
  for (auto _ : state) {
    ScreenReset();
    for (const std::string& line : lines) {
      LocalWrite(line);
      ConsoleFlush();
    }
  }
  RendererUseOutput(-1);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<size_t>(state.iterations()) * AnsiFile().size()));
}
BENCHMARK(BM_PerLineDrawnAfterEveryLine);

// The screen model alone, nothing drawn.
void BM_ScreenModelOnly(benchmark::State& state) {
  const std::string& file = AnsiFile();
  RendererUseOutput(-1);
  for (auto _ : state) {
    ScreenReset();
    LocalWrite(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<size_t>(state.iterations()) * file.size()));
}
BENCHMARK(BM_ScreenModelOnly);

}  // namespace
