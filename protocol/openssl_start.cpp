#include "openssl_start.h"

#include <openssl/crypto.h>

bool StartOpenSslUnconfigured() {
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
}
