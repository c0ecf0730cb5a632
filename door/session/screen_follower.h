#pragma once
// What a non-stop file display has sent whole, followed on a thread of its own:
// the display hands over the screen as it stood and the file offsets it sent,
// and only sends; the follower reads those bytes again from the file and
// scans them meanwhile. The display takes the screen back before anything
// looks at it (a key, a clear screen, the display's end), following itself
// whatever the thread has not reached, so the result is the same as scanning
// in turn, and never waits for more than one stretch of the thread's.
#include <sys/types.h>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "door/session/shown_text.h"

// What the follower found over everything handed to it since the last take-back.
struct FollowedScreen {
  ShownText shown;     // the caller's screen after the last byte sent
  long long rows = 0;  // the rows those bytes ended (line feeds and wraps)
};

class ScreenFollower {
 public:
  // Follows bytes of the file open at fd, which stays the caller's to close
  // (after this follower is stopped or destroyed).
  explicit ScreenFollower(int fd) : fd_(fd) {}
  ~ScreenFollower() { Stop(); }
  ScreenFollower(const ScreenFollower&) = delete;
  ScreenFollower& operator=(const ScreenFollower&) = delete;

  // Notes that the file's bytes from offset from up to to went to the caller.
  // When nothing is handed over, before is the screen as it stood just before
  // them and the follower starts there; otherwise from must be where the last
  // bytes sent ended. Starts the thread on first use; never fails (a thread
  // that cannot start leaves the bytes to TakeBack).
  void Sent(const ShownText& before, long long from, long long to);

  // Returns true when bytes were handed over, with what they put on the screen
  // (the thread's part, once it has finished the stretch in hand, and the
  // rest read and scanned here), and hands
  // nothing over any more; false when nothing was. Bytes the file no longer
  // holds count as not there. Never fails.
  bool TakeBack(FollowedScreen& screen);

  // Starts the thread if it is not running, so that a hand-over to come finds
  // it ready: called while the door waits for the caller anyway. Never fails.
  void Prepare();

  // Ends the thread, dropping whatever it was following. Never fails.
  void Stop();

  // Returns true while bytes are handed over and not taken back.
  bool HandedOver() const { return handedOver_; }

 private:
  void Follow();
  // Reads and scans [from, to) of the file into screen through buffer; returns where it got to.
  long long Scan(FollowedScreen& screen, long long from, long long to, std::vector<char>& buffer);
  // Returns the offset just after the first line feed in [from, end) of the file; end when there is none.
  long long LineStartFrom(long long from, long long end);
  // Returns what pread gives for bytes at offset (retried when a signal cuts it short).
  ssize_t ReadAt(char* into, long long bytes, long long offset) const;
  // Follows text on from screen, counting the rows it ends.
  static void ScanInto(FollowedScreen& screen, std::string_view text);

  const int fd_;
  bool handedOver_ = false;  // the display's own: never touched by the thread
  std::thread worker_;

  long long sentTo_ = 0;            // the display's own: where the bytes sent end
  long long publishedTo_ = 0;       // the display's own: sentTo_ when the thread was last told
  std::vector<char> helpBuffer_;    // the display's own: what it reads to help or to follow alone
  std::vector<char> threadBuffer_;  // the thread's own once it runs: what it reads into

  // Shared with the thread, under lock.
  std::mutex lock_;
  std::condition_variable changed_;
  FollowedScreen followed_;
  long long followedTo_ = 0;   // the file offset the scan has reached
  long long followingTo_ = 0;  // where the stretch the thread is scanning now ends
  long long toFollow_ = 0;     // the file offset the thread is to follow up to
  bool stopping_ = false;
};
