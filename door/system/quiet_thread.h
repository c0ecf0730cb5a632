#pragma once
// Threads of the door's own that take no signal: a host's SIGTERM or SIGHUP,
// and the console's, must reach the door's thread, which ends the call.
#include <functional>
#include <thread>

// Returns a thread running work with every signal blocked in it; the calling
// thread's signals are as they were. Returns a thread that is not joinable
// when the system has none to give, and work is then not run.
std::thread StartQuietThread(std::function<void()> work);
