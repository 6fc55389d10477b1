/*
 * Finds a connection's descriptor without being handed it, by walking this process's open
 * descriptors and matching peer address, peer port and local port. The match is polled once for a
 * hang-up, without reading from the socket. Nothing is kept between calls.
 */
#include "client_gone.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>
#include <memory>

namespace {

// The address and port of a socket name, IPv4 or IPv6.
bool Describe(const sockaddr_storage& name, std::string* address, int* port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (name.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(name);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    *port = ntohs(v4.sin_port);
  } else if (name.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(name);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    *port = ntohs(v6.sin6_port);
  } else {
    return false;
  }
  *address = text;
  return true;
}

bool IsConnection(int fd, const std::string& remoteAddr, int remotePort, int localPort) {
  sockaddr_storage name{};
  socklen_t length = sizeof name;
  std::string address;
  int port = 0;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&name), &length) != 0 ||
      !Describe(name, &address, &port) || address != remoteAddr || port != remotePort) {
    return false;
  }
  // getpeername overwrote length with the size of the name it stored, so the full capacity is set
  // again.
  length = sizeof name;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length) == 0 &&
         Describe(name, &address, &port) && port == localPort;
}

struct CloseDir {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool ClientHasLeft(const std::string& remoteAddr, int remotePort, int localPort) {
  std::unique_ptr<DIR, CloseDir> fds(opendir("/proc/self/fd"));
  if (!fds) return false;
  while (const dirent* item = readdir(fds.get())) {
    char* end = nullptr;
    const long fd = strtol(item->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and descriptors that are not this connection,
    // such as the directory being read.
    if (end == item->d_name || *end != '\0' ||
        !IsConnection(static_cast<int>(fd), remoteAddr, remotePort, localPort)) {
      continue;
    }
    // A download client never half-closes a connection it still reads from.
    pollfd watch{static_cast<int>(fd), POLLRDHUP, 0};
    // The zero timeout makes poll return at once, and 0 means nothing has happened yet. POLLRDHUP
    // must be requested; the other two are reported anyway.
    return poll(&watch, 1, 0) != 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  return true;
}
