// The vendor server for development, tests and the demo: HTTPS on loopback, the server side of
// the envelopes, the reply documents from files, package files with byte ranges, misbehaviour
// knobs (knobs.h) and a request log that tests read back at "/_log?tag=T".
#pragma once

#include <memory>
#include <string>

struct VendorServerOptions {
  std::string certificate;  // TLS certificate chain (PEM)
  std::string privateKey;   // TLS key (PEM)
  std::string vendorKey;    // the vendor's RSA private key for the envelopes (PEM text)
  std::string dataDir;      // gameInfoData.json, queryversion.json, files/
  std::string logPath;      // JSON lines of every request; empty for none
  std::string charset;      // what the reply documents are sent in, e.g. "GBK"
};

class VendorServer {
 public:
  explicit VendorServer(const VendorServerOptions& options);
  ~VendorServer();
  VendorServer(const VendorServer&) = delete;
  VendorServer& operator=(const VendorServer&) = delete;

  // Binds to 127.0.0.1 (port 0 picks a free one) and returns the port, or -1.
  int Bind(int port);
  // Serves until Stop is called (from another thread or a signal handler's thread).
  void Run();
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
