#pragma once
// The rows of a conference's page and the entries of its feed, made on a
// thread of their own while the nightly run goes on reading entries and
// writing NEWS files: the run hands over the graphics NEWS file's bytes and
// the feed's entries in order and takes the markup back a piece at a time,
// or a sink takes it on the thread as it is made. The thread touches nothing
// but what it is given. Where no thread can be had, the work is done in the call.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/ansi_html.h"
#include "app/atom_feed.h"

// The space of this program's entry and feed identifiers (a random UUID, fixed for good).
inline constexpr std::array<uint8_t, 16> kWebIdentifierSpace = {0x20, 0xaa, 0x91, 0x7e, 0x68, 0x37, 0x4e, 0xb0,
                                                                0x91, 0x19, 0x0d, 0x20, 0x5b, 0x10, 0x1b, 0x17};

// Where the markup is made.
enum class WebRendering { OnThread, InCall };

// For tests: while on, every batch fails to be made as when memory runs out.
void TestWebRenderingFails(bool on);

// Takes a renderer's markup as it is made, on the renderer's thread (in the
// calls without one), batch after batch in the order handed over: for markup
// that goes straight into files, so that the run's thread need not write it.
class WebMarkupSink {
 public:
  virtual ~WebMarkupSink() = default;
  // Takes the rows and feed entries made of one batch (it may leave the strings
  // as it likes; they are emptied after); entries are the batch's feed entries, ids given.
  virtual void Made(std::string& rows, std::string& feed, const std::vector<FeedEntry>& entries) = 0;
  // Called once after the last batch, unless making failed; rowsMade rows were made in all.
  virtual void Finished(long long rowsMade) = 0;
};

class WebRenderer {
 public:
  // slug names the conference in the entries' ids, pageAddress is where the
  // entries link to. With a sink the markup goes to it, and none is left to take.
  WebRenderer(std::string slug, std::string pageAddress, WebRendering where = WebRendering::OnThread,
              WebMarkupSink* sink = nullptr);
  WebRenderer(const WebRenderer&) = delete;
  WebRenderer& operator=(const WebRenderer&) = delete;
  // Stops the thread; what was not taken is dropped.
  ~WebRenderer();

  // Adds bytes of the graphics NEWS file, as AnsiHtmlWriter::Write takes them.
  void AddScreenBytes(std::string_view bytes);
  // Adds the feed's next entry, newest first: its title, date and lines set;
  // its id is made from the slug and its lines (a repeated text gets its copy number in).
  void AddFeedEntry(FeedEntry&& entry);
  // Moves the rows and feed entries made so far to the ends of rows and feed.
  void TakeDone(std::string& rows, std::string& feed);
  // Swaps the lines of an entry made already into lines, when there is one:
  // the room of their strings serves for the next entry's lines.
  void TakeSpareLines(std::vector<std::string>& lines);
  // Hands over everything added, the screen's last rows too, without waiting
  // for it to be made. Nothing may be added after.
  void EndInput();
  // Waits until everything added is made (EndInput first, when not called
  // yet) and moves the rest as TakeDone does; returns the number of rows made
  // in all. Nothing may be added after.
  long long Finish(std::string& rows, std::string& feed);
  // Returns the errno of a failure to make the markup (ENOMEM: memory ran
  // out), 0 while there was none; what follows a failure is not made. For after Finish.
  int Error() const { return error_; }

 private:
  // A batch of work, handed over in one go.
  struct Work {
    std::string screenBytes;
    std::vector<FeedEntry> entries;
    bool last = false;
  };

  // Hands the pending batch over, or makes it at once without a thread.
  void Submit();
  // The thread: makes each batch in turn until stopped.
  void Run();
  // Makes the markup of work into the made strings (the thread's own while
  // it lives); a failure is kept in error_, never thrown.
  void Make(Work& work);
  // Moves the made markup of work to the done strings and keeps its room; under the lock.
  void MoveMade(Work& work);
  // Returns the id of the entry of these display lines.
  std::string EntryId(const std::vector<std::string>& lines);

  const std::string slug_, pageAddress_;
  WebMarkupSink* const sink_;
  Work pending_;
  bool inputEnded_ = false;
  // What only the maker uses: the screen, the ids given, the markup of the batch at hand.
  std::string madeRows_, madeFeed_;
  AnsiHtmlWriter screen_{madeRows_};
  std::unordered_map<std::string, int> seen_;
  long long rowsMade_ = 0;
  int error_ = 0;

  // Shared with the thread, under lock.
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Work> queue_;
  std::string doneRows_, doneFeed_;
  // Batches and entries' lines made already, kept for their room.
  std::vector<Work> spareWork_;
  std::vector<std::vector<std::string>> spareLines_;
  std::atomic<bool> anyDone_{false};  // read without the lock: most calls find nothing done
  bool finished_ = false, stop_ = false;
  std::thread thread_;
};
