// The paged file display in non-stop mode against the console output alone:
// a 1 MiB ANSI file through ShowFile and the same bytes through LocalWrite,
// with the heap allocations of each display counted (1 MiB beside 8 MiB
// shows whether memory grows with the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "bench/bench_support.h"
#include "door/console/keyboard.h"
#include "door/session/door_state.h"
#include "door/session/output.h"
#include "door/session/paging.h"
#include "door/session/session.h"

namespace {

std::atomic<long long> allocations{0};
std::atomic<long long> allocatedBytes{0};

// A local call (nothing sent to a port) with no page length, so the display never pauses.
struct LocalCall {
  explicit LocalCall(size_t bytes)
      : name("/tmp/noticor-bench-" + std::to_string(getpid()) + "-" + std::to_string(bytes)) {
    ResetSession();
    SessionStart();
    int keys[2];
    if (pipe(keys) == 0) {
      keyboardReader = keys[0];
      keyboardWriter = keys[1];
      KeyboardUseDevice(keyboardReader);
    }
    door.localOnly = true;
    door.caller.graphicsMode = true;
    door.caller.pageLength = 0;
    contents = AnsiFile(bytes);
    std::ofstream(name, std::ios::binary) << contents;
  }
  ~LocalCall() {
    unlink(name.c_str());
    KeyboardUseDevice(-1);
    close(keyboardReader);
    close(keyboardWriter);
    ResetSession();
  }
  std::string name;
  std::string contents;
  int keyboardReader = -1, keyboardWriter = -1;
};

void BM_ShowFileNonStop(benchmark::State& state) {
  LocalCall call(static_cast<size_t>(state.range(0)));
  long long allocationsPerDisplay = 0, bytesPerDisplay = 0;
  for (auto _ : state) {
    const long long countBefore = allocations.load(), bytesBefore = allocatedBytes.load();
    ShowFile(call.name);
    allocationsPerDisplay = allocations.load() - countBefore;
    bytesPerDisplay = allocatedBytes.load() - bytesBefore;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["allocations"] = static_cast<double>(allocationsPerDisplay);
  state.counters["allocated_bytes"] = static_cast<double>(bytesPerDisplay);
}
BENCHMARK(BM_ShowFileNonStop)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void BM_LocalWriteAlone(benchmark::State& state) {
  LocalCall call(static_cast<size_t>(state.range(0)));
  for (auto _ : state) LocalWrite(call.contents);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocalWriteAlone)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

// Counts every heap allocation of the program, for the counters above. GCC
// takes the inlined malloc/free pair for a mismatch; it is the matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(static_cast<long long>(size), std::memory_order_relaxed);
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
