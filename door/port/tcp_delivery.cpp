#include "door/port/tcp_delivery.h"

// The kernel's own header: the C library's names fewer of the fields.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

uint64_t TcpDeliveryRate(int fd) {
  tcp_info about{};
  socklen_t size = sizeof about;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &about, &size) != 0) return 0;
  // An older kernel fills in less, and its copy ends before the field.
  if (size < offsetof(tcp_info, tcpi_delivery_rate) + sizeof about.tcpi_delivery_rate) return 0;
  return about.tcpi_delivery_rate;
}
