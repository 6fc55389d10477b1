// A loopback TCP relay between the engine and a server: a network outage a test can start and end.
// It can also play a proxy whose upstream fails. Cut resets every connection under way (the peer
// sees a reset mid-transfer) and stops listening (new connections are refused); Restore listens
// again on the same port, as a link that comes back does. Portable: POSIX sockets natively, Winsock
// under Windows.
#pragma once

#include <memory>

class TcpRelay {
 public:
  // Relays to 127.0.0.1:targetPort from a free loopback port.
  explicit TcpRelay(int targetPort);
  ~TcpRelay();
  TcpRelay(const TcpRelay&) = delete;
  TcpRelay& operator=(const TcpRelay&) = delete;

  // The port it listens on; 0 when it could not listen.
  int Port() const;
  // From now on speaks as an HTTP proxy instead: reads each connection's CONNECT and answers
  // the first refusals of them 502 Bad Gateway (a proxy whose way to the server is down), then
  // tunnels the rest to the target.
  void ActAsProxy(int refusals);
  // The CONNECTs answered 502 so far.
  int Refused() const;
  // Returns how many of the connections it reset were carrying data at that moment.
  int Cut();
  // False when the port could not be taken again.
  bool Restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
