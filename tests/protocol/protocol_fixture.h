// Puts the development vendor key and a base URL into the protocol's server context.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base64.h"
#include "server_context.h"
#include "test_keys.h"

inline void UseDevelopmentServer(const char* baseUrl = "https://127.0.0.1:8443/") {
  ServerContext& server = ProtocolServerContext();
  memset(&server, 0, sizeof server);
  strcpy(server.BaseUrl, baseUrl);
  strcpy(server.ServerKeyText, kVendorPublicKey);
}

inline std::vector<unsigned char> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

inline std::vector<unsigned char> DecodeBase64(const std::string& text) {
  std::vector<unsigned char> out(3 * (text.size() / 4 + 1));
  out.resize(Base64Decode(text.data(), static_cast<int>(text.size()), out.data()));
  return out;
}
