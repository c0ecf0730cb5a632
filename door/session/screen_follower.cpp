#include "door/session/screen_follower.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "door/system/quiet_thread.h"

namespace {

// What the thread reads and scans at once: what a take-back may wait for.
constexpr long long kFollowedAtOnce = 16 * 1024;
// What must be left at a take-back for the thread to share it, and how much
// of it the thread takes: a fifth, as a thread woken for a display was seen
// to follow at a quarter of the speed of the display's own, warm thread.
constexpr long long kSharedAtLeast = 128 * 1024;
constexpr long long kThreadsShareOfRest = 5;
// The display tells the thread of what it sent once this much has gathered,
// so that a long display takes the lock a few times a megabyte, not each record.
constexpr long long kToldAtOnce = 32 * 1024;

}  // namespace

void ScreenFollower::Sent(const ShownText& before, long long from, long long to) {
  if (!handedOver_) {
    {
      std::lock_guard hold(lock_);
      followed_ = FollowedScreen{before, 0};
      followedTo_ = from;
      toFollow_ = to;
    }
    handedOver_ = true;
    publishedTo_ = sentTo_ = to;
    Prepare();
    changed_.notify_all();
    return;
  }
  sentTo_ = to;
  if (sentTo_ - publishedTo_ < kToldAtOnce) return;
  {
    std::lock_guard hold(lock_);
    toFollow_ = sentTo_;
  }
  publishedTo_ = sentTo_;
  changed_.notify_all();
}

void ScreenFollower::Prepare() {
  if (worker_.joinable()) return;
  // Sized here, so the thread allocates nothing (a first allocation there makes an arena of its own).
  threadBuffer_.resize(static_cast<size_t>(kFollowedAtOnce));
  // Without a thread TakeBack scans it all itself.
  worker_ = StartQuietThread([this] { Follow(); });
}

bool ScreenFollower::TakeBack(FollowedScreen& screen) {
  if (!handedOver_) return false;
  handedOver_ = false;
  const long long end = sentTo_;
  std::unique_lock hold(lock_);
  // The thread finishes the stretch in hand, and the display follows the rest
  // itself: a thread that got little of the machine meanwhile costs no more
  // than following it all here would. When much is left, the thread also
  // takes the first part of it while the display follows the rest.
  const long long reached = std::max(followedTo_, followingTo_);
  long long split = end;
  if (worker_.joinable() && end - reached >= kSharedAtLeast) {
    hold.unlock();
    split = LineStartFrom(reached + (end - reached) / kThreadsShareOfRest, end);
    hold.lock();
    // A stretch the thread took up meanwhile may run past the split: then it is not shared.
    if (split >= end || followingTo_ > split || followedTo_ > split) split = end;
  }
  toFollow_ = split < end ? split : std::max(followedTo_, followingTo_);
  changed_.notify_all();
  FollowedScreen rest{ShownTextAfterLineFeed(), 0};
  if (split < end) {
    hold.unlock();
    Scan(rest, split, end, helpBuffer_);
    hold.lock();
  }
  changed_.wait(hold, [this] { return followedTo_ >= toFollow_; });
  screen = followed_;
  const long long from = followedTo_;
  hold.unlock();
  if (split < end && ShownTextJoin(screen.shown, rest.shown, screen.shown)) {
    screen.rows += rest.rows;
    return true;
  }
  Scan(screen, from, end, helpBuffer_);
  return true;
}

long long ScreenFollower::LineStartFrom(long long from, long long end) {
  helpBuffer_.resize(static_cast<size_t>(kFollowedAtOnce));
  while (from < end) {
    const ssize_t got = ReadAt(helpBuffer_.data(), std::min(end - from, kFollowedAtOnce), from);
    if (got <= 0) return end;
    const void* lineFeed = memchr(helpBuffer_.data(), '\n', static_cast<size_t>(got));
    if (lineFeed) return from + (static_cast<const char*>(lineFeed) - helpBuffer_.data()) + 1;
    from += got;
  }
  return end;
}

void ScreenFollower::Stop() {
  if (worker_.joinable()) {
    {
      std::lock_guard hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }
  std::lock_guard hold(lock_);
  stopping_ = false;
  handedOver_ = false;
}

void ScreenFollower::Follow() {
  std::unique_lock hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || followedTo_ < toFollow_; });
    if (stopping_) return;
    FollowedScreen screen = followed_;
    const long long from = followedTo_;
    const long long to = std::min(toFollow_, from + kFollowedAtOnce);
    followingTo_ = to;
    hold.unlock();
    const long long reached = Scan(screen, from, to, threadBuffer_);
    hold.lock();
    followed_ = screen;
    followingTo_ = 0;
    // Bytes the file no longer holds are passed over, so a take-back never waits for them.
    followedTo_ = reached < to ? toFollow_ : to;
    if (followedTo_ >= toFollow_) changed_.notify_all();
  }
}

ssize_t ScreenFollower::ReadAt(char* into, long long bytes, long long offset) const {
  ssize_t got = 0;
  do got = pread(fd_, into, static_cast<size_t>(bytes), offset);
  while (got < 0 && errno == EINTR);
  return got;
}

void ScreenFollower::ScanInto(FollowedScreen& screen, std::string_view text) {
  while (!text.empty()) {
    const Stretch stretch = ShownTextScan(screen.shown, text);
    if (stretch.end == StretchEnd::LineEnd || stretch.end == StretchEnd::Wrap) ++screen.rows;
    text.remove_prefix(stretch.length);
  }
}

long long ScreenFollower::Scan(FollowedScreen& screen, long long from, long long to, std::vector<char>& buffer) {
  buffer.resize(static_cast<size_t>(kFollowedAtOnce));
  while (from < to) {
    const ssize_t got = ReadAt(buffer.data(), std::min(to - from, kFollowedAtOnce), from);
    if (got <= 0) break;
    ScanInto(screen, std::string_view(buffer.data(), static_cast<size_t>(got)));
    from += got;
  }
  return from;
}
