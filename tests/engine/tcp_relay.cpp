#include "tcp_relay.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void CloseSocket(Socket socket) {
  closesocket(socket);
}
using IoSize = int;
constexpr int kSendFlags = 0;
constexpr int kShutdownSend = SD_SEND;
#else
using Socket = int;
const Socket kNoSocket = -1;
void CloseSocket(Socket socket) {
  close(socket);
}
using IoSize = size_t;
// A peer that reset must not end the test with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutdownSend = SHUT_WR;
#endif

constexpr auto kTick = std::chrono::milliseconds(20);

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<unsigned short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Closes with a reset instead of the orderly end: what the peer sees when a link breaks.
void Reset(Socket socket) {
  linger abort{};
  abort.l_onoff = 1;
  abort.l_linger = 0;
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  CloseSocket(socket);
}

// Whether the socket can be read within a tick; false on an error.
bool Readable(Socket socket, bool* ready) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  timeval wait{0, static_cast<long>(std::chrono::microseconds(kTick).count())};
  const int result = select(static_cast<int>(socket) + 1, &set, nullptr, nullptr, &wait);
  if (result < 0) return false;
  *ready = result > 0 && FD_ISSET(socket, &set);
  return true;
}

bool SendAll(Socket socket, const char* data, int length) {
  while (length > 0) {
    const auto sent = send(socket, data, static_cast<IoSize>(length), kSendFlags);
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<int>(sent);
  }
  return true;
}

}  // namespace

struct TcpRelay::Impl {
  struct Pair {
    Socket client = kNoSocket;
    Socket upstream = kNoSocket;
    std::thread thread;
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point movedAt;  // the last bytes carried either way
  };

  int target = 0;
  int port = 0;
  Socket listener = kNoSocket;
  std::atomic<bool> cutting{false};
  std::atomic<int> resets{0};
  std::atomic<bool> proxy{false};
  std::atomic<int> refusalsLeft{0};
  std::atomic<int> refused{0};
  std::thread acceptor;
  std::mutex pairsLock;
  std::list<Pair> pairs;

  bool Listen(int wanted) {
    listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == kNoSocket) return false;
#ifndef _WIN32
    // The connections that ended before the cut may linger in TIME_WAIT on this port; Linux
    // refuses to listen on it again without this. (On Windows it would let another program
    // take the port, and TIME_WAIT does not block a listener there.)
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in address = Loopback(wanted);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      CloseSocket(listener);
      listener = kNoSocket;
      return false;
    }
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { Accept(); });
    return true;
  }

  void Accept() {
    while (!cutting) {
      bool ready = false;
      if (!Readable(listener, &ready)) break;
      if (!ready) continue;
      const Socket client = accept(listener, nullptr, nullptr);
      if (client == kNoSocket) continue;
      if (proxy && !AnswerConnect(client)) continue;
      const Socket upstream = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      const sockaddr_in address = Loopback(target);
      if (upstream == kNoSocket ||
          connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (upstream != kNoSocket) CloseSocket(upstream);
        Reset(client);
        continue;
      }
      std::lock_guard<std::mutex> lock(pairsLock);
      for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->ended) {
          it->thread.join();
          it = pairs.erase(it);
        } else {
          ++it;
        }
      }
      pairs.emplace_back();
      Pair& pair = pairs.back();
      pair.client = client;
      pair.upstream = upstream;
      pair.thread = std::thread([this, &pair] { Pump(pair); });
    }
    CloseSocket(listener);
    listener = kNoSocket;
  }

  // Reads the CONNECT's head and answers it; false when the client was turned away.
  bool AnswerConnect(Socket client) {
    std::string head;
    char byte = 0;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos &&
           recv(client, &byte, 1, 0) == 1) {
      head += byte;
    }
    if (head.rfind("CONNECT ", 0) != 0 || refusalsLeft.fetch_sub(1) > 0) {
      if (head.rfind("CONNECT ", 0) == 0) ++refused;
      static const char kBadGateway[] =
          "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      SendAll(client, kBadGateway, static_cast<int>(sizeof kBadGateway - 1));
      CloseSocket(client);
      return false;
    }
    static const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (SendAll(client, kEstablished, static_cast<int>(sizeof kEstablished - 1))) return true;
    CloseSocket(client);
    return false;
  }

  // Carries bytes both ways until either side ends, or the link is cut.
  void Pump(Pair& pair) {
    char buffer[64 * 1024];
    bool upstreamOpen = true;
    for (;;) {
      if (cutting) {
        Reset(pair.client);
        Reset(pair.upstream);
        // An idle kept-alive connection is no transfer cut short.
        if (std::chrono::steady_clock::now() - pair.movedAt < std::chrono::milliseconds(500)) {
          ++resets;
        }
        break;
      }
      fd_set set;
      FD_ZERO(&set);
      FD_SET(pair.client, &set);
      if (upstreamOpen) FD_SET(pair.upstream, &set);
      timeval wait{0, static_cast<long>(std::chrono::microseconds(kTick).count())};
      const Socket highest = pair.client > pair.upstream ? pair.client : pair.upstream;
      if (select(static_cast<int>(highest) + 1, &set, nullptr, nullptr, &wait) < 0) break;
      bool ended = false;
      if (FD_ISSET(pair.client, &set)) {
        const auto got = recv(pair.client, buffer, static_cast<IoSize>(sizeof buffer), 0);
        ended = got <= 0 || !SendAll(pair.upstream, buffer, static_cast<int>(got));
        pair.movedAt = std::chrono::steady_clock::now();
      }
      if (!ended && upstreamOpen && FD_ISSET(pair.upstream, &set)) {
        const auto got = recv(pair.upstream, buffer, static_cast<IoSize>(sizeof buffer), 0);
        if (got <= 0) {
          // The server is done: what it sent still reaches the client, then the client ends.
          shutdown(pair.client, kShutdownSend);
          upstreamOpen = false;
        } else {
          ended = !SendAll(pair.client, buffer, static_cast<int>(got));
          pair.movedAt = std::chrono::steady_clock::now();
        }
      }
      if (ended) {
        CloseSocket(pair.client);
        CloseSocket(pair.upstream);
        break;
      }
    }
    pair.ended = true;
  }

  int Cut() {
    cutting = true;
    if (acceptor.joinable()) acceptor.join();
    std::lock_guard<std::mutex> lock(pairsLock);
    for (Pair& pair : pairs) pair.thread.join();
    pairs.clear();
    cutting = false;
    return resets.exchange(0);
  }
};

TcpRelay::TcpRelay(int targetPort) : impl_(std::make_unique<Impl>()) {
#ifdef _WIN32
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
#endif
  impl_->target = targetPort;
  impl_->Listen(0);
}

TcpRelay::~TcpRelay() {
  impl_->Cut();
#ifdef _WIN32
  WSACleanup();
#endif
}

int TcpRelay::Port() const {
  return impl_->port;
}

void TcpRelay::ActAsProxy(int refusals) {
  impl_->refusalsLeft = refusals;
  impl_->proxy = true;
}

int TcpRelay::Refused() const {
  return impl_->refused;
}

int TcpRelay::Cut() {
  return impl_->Cut();
}

bool TcpRelay::Restore() {
  if (impl_->acceptor.joinable()) return true;
  // A port just let go may take a moment to be free again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (impl_->Listen(impl_->port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}
