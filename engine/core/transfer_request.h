// One request of a segment as libcurl's easy handle: the options every request of the engine
// sets, and this one's address, range, proxy and callbacks.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "engine_settings.h"

struct TransferRequest {
  std::string url;     // UTF-8
  bool https = false;  // the address's scheme: a redirect may not leave it for http
  std::string range;   // the Range header's value; empty asks for the whole file plainly
  const EngineSettings* settings = nullptr;
  // The system's proxy for the address, when the system had a say and the caller set none;
  // empty for a direct connection.
  const std::string* systemProxy = nullptr;
  void* owner = nullptr;  // handed to the callbacks, and kept as CURLOPT_PRIVATE
  curl_write_callback onHeader = nullptr;
  curl_write_callback onBody = nullptr;
};

using RequestHeaders = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;

// The headers every request sends: the file's own bytes, never a coded body.
RequestHeaders NewRequestHeaders();

// A new easy handle for request, sending headers (which must outlive it); null when libcurl
// could not make one.
CURL* NewTransfer(const TransferRequest& request, const curl_slist* headers);
