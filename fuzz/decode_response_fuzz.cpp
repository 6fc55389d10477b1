// DecodeResponse takes the server's reply body. The first input byte picks the form: even, the
// rest is the body as received; odd, the rest is a raw envelope that is base64-encoded first,
// so the fuzzer reaches the flag, checksum, zero-byte and trailer rules directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base64.h"
#include "response_envelope.h"
#include "server_context.h"
#include "test_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const bool keyed = [] {
    strcpy(ProtocolServerContext().ServerKeyText, kVendorPublicKey);
    return true;
  }();
  (void)keyed;

  std::string body;
  if (data[0] & 1) {
    body.assign(4 * ((size - 1 + 2) / 3), '\0');
    Base64Encode(data + 1, static_cast<int>(size - 1), body.data());
  } else {
    body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    body = body.c_str();  // the transport hands over a terminated text
  }

  char* reply = nullptr;
  int length = -1;
  if (DecodeResponse("42", body.c_str(), &reply, &length)) {
    if (!reply || length < 0 || reply[length] != '\0') abort();
    if (static_cast<size_t>(length) > body.size()) abort();
    free(reply);
  } else if (reply || length != -1) {
    abort();
  }
  return 0;
}
