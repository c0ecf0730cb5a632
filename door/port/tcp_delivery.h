#pragma once
// What the kernel has measured a TCP connection to deliver, read before a
// call's first display so that it starts near the line's pace instead of
// from the least a slow line takes.
#include <cstdint>

// Returns the bytes a second the kernel last measured the connection on fd
// to deliver to its peer (from the acknowledgements of what was sent so far);
// 0 when fd is no TCP socket, nothing has been measured yet, or the kernel
// does not say.
uint64_t TcpDeliveryRate(int fd);
