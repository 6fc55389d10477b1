// Whether a client has closed its connection to this process, for a response that sends
// nothing: cpp-httplib 0.11.4 only learns of a hang-up from a failed write, and its sink still
// says "writable" to a socket whose peer is gone. Linux only (/proc and POLLRDHUP).
#pragma once

#include <string>

// The connection is the one from remoteAddr:remotePort to this process's localPort (what
// cpp-httplib puts in a request). True once the client has shut its side or the connection is
// no longer open; false while it is open, and when this cannot be told.
bool ClientHasLeft(const std::string& remoteAddr, int remotePort, int localPort);
