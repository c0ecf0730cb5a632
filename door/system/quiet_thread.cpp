#include "door/system/quiet_thread.h"

#include <signal.h>

#include <system_error>
#include <utility>

std::thread StartQuietThread(std::function<void()> work) {
  // A new thread starts with its creator's mask: blocked for the moment of creation.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread started;
  try {
    started = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // None to be had: the caller does without.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}
