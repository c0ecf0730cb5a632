/*
 * Checks that a thread from StartQuietThread runs with the listed signals blocked, while the
 * thread that starts it keeps the mask it had.
 */
#include "door/system/quiet_thread.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Returns the calling thread's blocked signals.
sigset_t BlockedHere() {
  sigset_t blocked;
  sigemptyset(&blocked);
  // A null new set makes this call only read the mask, so SIG_BLOCK has no effect.
  pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  return blocked;
}

TEST(QuietThreadTest, TheThreadTakesNoSignalAndItsStarterKeepsItsOwn) {
  sigset_t onlyUsr1, starterBefore;
  sigemptyset(&onlyUsr1);
  sigaddset(&onlyUsr1, SIGUSR1);
  pthread_sigmask(SIG_SETMASK, &onlyUsr1, &starterBefore);
  sigset_t inThread;
  sigemptyset(&inThread);
  std::thread quiet = StartQuietThread([&] { inThread = BlockedHere(); });
  ASSERT_TRUE(quiet.joinable());
  // The thread writes inThread by reference, so it must have ended before the checks read it.
  quiet.join();
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGWINCH, SIGCHLD, SIGPIPE})
    EXPECT_TRUE(sigismember(&inThread, signal)) << "signal " << signal << " can reach the thread";
  const sigset_t starter = BlockedHere();
  EXPECT_TRUE(sigismember(&starter, SIGUSR1));
  EXPECT_FALSE(sigismember(&starter, SIGTERM)) << "the starter's signals changed";
  EXPECT_FALSE(sigismember(&starter, SIGHUP));
  pthread_sigmask(SIG_SETMASK, &starterBefore, nullptr);
}

}  // namespace
