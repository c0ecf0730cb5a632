#include "app/web_render.h"

#include <cerrno>
#include <new>
#include <utility>

#include "app/name_uuid.h"
#include "door/system/quiet_thread.h"

namespace {

// What is gathered before a batch is handed over: enough that handing over
// costs nothing beside the work, little enough that the thread starts early.
constexpr size_t kBatchBytes = 128 * 1024;
constexpr size_t kBatchEntries = 64;
// At most this many batches wait for the thread; the run waits for room
// rather than holding a whole conference in memory.
constexpr size_t kMostWaiting = 2;
// Batches and entries' lines kept for their room: as many as can be under way.
constexpr size_t kMostSpareWork = kMostWaiting + 1;
constexpr size_t kMostSpareLines = (kMostWaiting + 2) * kBatchEntries;

std::atomic<bool> renderingFails{false};

// Moves from to the end of to: a swap when to is empty, so that neither is copied.
void MoveToEnd(std::string& to, std::string& from) {
  if (to.empty()) to.swap(from);
  else to += from;
  from.clear();
}

}  // namespace

void TestWebRenderingFails(bool on) { renderingFails.store(on); }

WebRenderer::WebRenderer(std::string slug, std::string pageAddress, WebRendering where, WebMarkupSink* sink)
    : slug_(std::move(slug)), pageAddress_(std::move(pageAddress)), sink_(sink) {
  pending_.screenBytes.reserve(kBatchBytes);
  if (where != WebRendering::OnThread) return;
  // When no thread can be had, the calls do the work.
  thread_ = StartQuietThread([this] { Run(); });
}

WebRenderer::~WebRenderer() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void WebRenderer::AddScreenBytes(std::string_view bytes) {
  pending_.screenBytes.append(bytes);
  if (pending_.screenBytes.size() >= kBatchBytes) Submit();
}

void WebRenderer::AddFeedEntry(FeedEntry&& entry) {
  pending_.entries.push_back(std::move(entry));
  if (pending_.entries.size() >= kBatchEntries) Submit();
}

void WebRenderer::TakeSpareLines(std::vector<std::string>& lines) {
  std::lock_guard<std::mutex> guard(lock_);
  if (spareLines_.empty()) return;
  lines.swap(spareLines_.back());
  spareLines_.pop_back();
}

void WebRenderer::TakeDone(std::string& rows, std::string& feed) {
  if (!anyDone_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(lock_);
  MoveToEnd(rows, doneRows_);
  MoveToEnd(feed, doneFeed_);
  anyDone_.store(false, std::memory_order_relaxed);
}

void WebRenderer::EndInput() {
  if (inputEnded_) return;
  inputEnded_ = true;
  pending_.last = true;
  Submit();
}

long long WebRenderer::Finish(std::string& rows, std::string& feed) {
  EndInput();
  if (thread_.joinable()) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return finished_; });
  }
  TakeDone(rows, feed);
  return rowsMade_;
}

void WebRenderer::Submit() {
  std::unique_lock<std::mutex> guard(lock_);
  if (thread_.joinable()) {
    changed_.wait(guard, [&] { return queue_.size() < kMostWaiting; });
    queue_.push_back(std::move(pending_));
  } else {
    Make(pending_);
    MoveMade(pending_);
  }
  if (spareWork_.empty()) {
    pending_ = Work{};
  } else {
    pending_ = std::move(spareWork_.back());
    spareWork_.pop_back();
  }
  guard.unlock();
  changed_.notify_all();
  pending_.screenBytes.reserve(kBatchBytes);
}

void WebRenderer::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stop_ || !queue_.empty(); });
    if (stop_) return;
    Work work = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();
    changed_.notify_all();  // room for the next batch
    Make(work);
    guard.lock();
    MoveMade(work);
    guard.unlock();
    changed_.notify_all();
    guard.lock();
  }
}

void WebRenderer::Make(Work& work) {
  if (error_ != 0) return;
  // On the thread nothing could catch it: a failure waits for Finish, and the run reports it.
  try {
    if (renderingFails.load()) throw std::bad_alloc();
    screen_.Write(work.screenBytes);
    if (work.last) {
      screen_.Finish();
      rowsMade_ = screen_.RowsWritten();
    }
    for (FeedEntry& entry : work.entries) {
      entry.id = EntryId(entry.lines);
      AppendAtomFeedEntry(madeFeed_, entry, pageAddress_);
    }
    if (sink_) {
      sink_->Made(madeRows_, madeFeed_, work.entries);
      madeRows_.clear();
      madeFeed_.clear();
      if (work.last) sink_->Finished(rowsMade_);
    }
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
  } catch (const std::exception&) {
    error_ = EIO;
  }
  if (error_ != 0) {
    madeRows_.clear();
    madeFeed_.clear();
  }
}

void WebRenderer::MoveMade(Work& work) {
  finished_ = finished_ || work.last;
  try {
    // A sink has taken the markup already; the made strings keep their room.
    if (!sink_) {
      MoveToEnd(doneRows_, madeRows_);
      MoveToEnd(doneFeed_, madeFeed_);
    }
    for (FeedEntry& entry : work.entries)
      if (spareLines_.size() < kMostSpareLines) spareLines_.push_back(std::move(entry.lines));
    if (spareWork_.size() < kMostSpareWork) {
      work.screenBytes.clear();
      work.entries.clear();
      work.last = false;
      spareWork_.push_back(std::move(work));
    }
  } catch (const std::bad_alloc&) {
    error_ = ENOMEM;
  }
  if (!sink_) anyDone_.store(true, std::memory_order_release);
}

std::string WebRenderer::EntryId(const std::vector<std::string>& lines) {
  // The conference's file name and the display lines stay the same when the
  // entry is renumbered or re-dated (only the stamp and the file change then).
  Sha1 name;
  name.Add(std::string_view(reinterpret_cast<const char*>(kWebIdentifierSpace.data()), kWebIdentifierSpace.size()));
  name.Add(slug_);
  name.Add("\n");
  for (const std::string& line : lines) {
    name.Add(line);
    name.Add("\r\n");
  }
  std::string id = NameUuidUrn(name);
  if (const int copies = seen_[id]++; copies > 0) {
    name.Add(std::to_string(copies + 1));
    id = NameUuidUrn(name);
  }
  return id;
}
