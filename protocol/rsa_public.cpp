#include "rsa_public.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_PKEY_CTX, ContextFree>;

Key ParseRsaPublicKey(const char* pem) {
  if (!pem) return nullptr;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem, -1));
  if (!bio) return nullptr;
  Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

enum class Operation { Encrypt, Recover };

// The EVP forms of RSA_public_encrypt and RSA_public_decrypt with PKCS#1 v1.5 padding: the
// same bytes on the wire, without the deprecated low-level interface.
bool Run(Operation operation, const char* keyPem, const unsigned char* input, int inputLength,
         unsigned char* out, int* outLength) {
  if (!input || inputLength < 0 || !out || !outLength) return false;
  Key key = ParseRsaPublicKey(keyPem);
  if (!key) return false;
  if (*outLength < EVP_PKEY_get_size(key.get())) return false;
  Context context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context) return false;
  size_t produced = static_cast<size_t>(*outLength);
  int ok = 0;
  if (operation == Operation::Encrypt) {
    ok = EVP_PKEY_encrypt_init(context.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_encrypt(context.get(), out, &produced, input, inputLength) > 0;
  } else {
    ok = EVP_PKEY_verify_recover_init(context.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_verify_recover(context.get(), out, &produced, input, inputLength) > 0;
  }
  if (!ok) return false;
  *outLength = static_cast<int>(produced);
  return true;
}

}  // namespace

bool RsaPublicEncrypt(const char* keyPem, const unsigned char* input, int inputLength,
                      unsigned char* out, int* outLength) {
  return Run(Operation::Encrypt, keyPem, input, inputLength, out, outLength);
}

bool RsaPublicDecrypt(const char* keyPem, const unsigned char* input, int inputLength,
                      unsigned char* out, int* outLength) {
  return Run(Operation::Recover, keyPem, input, inputLength, out, outLength);
}
