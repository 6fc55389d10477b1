/*
 * Reads base64 request envelopes and builds the replies. Both hold a four-byte flag word, a
 * checksum if flagged (four plain bytes or one RSA block), then the text, scrambled if flagged.
 * The checksum covers the plain text, so decoding unscrambles before it compares, and encoding
 * computes the checksum before it scrambles. Nothing is kept between calls: each RSA operation
 * parses the key from its PEM text again.
 */
#include "server_envelope.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <vector>

#include "base64.h"
#include "crc32.h"
#include "envelope_flags.h"
#include "scramble.h"

namespace {

// An RSA block is as long as the key's modulus, so decoding expects a 1024-bit vendor key.
constexpr size_t kRsaBlock = 128;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// The BIO reads pem's own memory without copying it, so it is freed before returning. The result
// is null when no private key can be parsed.
std::unique_ptr<EVP_PKEY, KeyFree> ParsePrivateKey(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

enum class PrivateOperation { Decrypt, Wrap };

bool RunPrivate(PrivateOperation operation, const std::string& pem, const std::string& input,
                std::string* output) {
  auto key = ParsePrivateKey(pem);
  if (!key) return false;
  std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!context) return false;
  // Sized for the largest result of this key. The length goes in as the capacity and comes back as
  // the bytes written, for example 4 for an unwrapped checksum.
  std::vector<unsigned char> out(EVP_PKEY_get_size(key.get()));
  size_t produced = out.size();
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  bool ok;
  if (operation == PrivateOperation::Decrypt) {
    ok = EVP_PKEY_decrypt_init(context.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_decrypt(context.get(), out.data(), &produced, in, input.size()) > 0;
  } else {
    // Signing without a digest is the raw private-key operation with block type 1.
    ok = EVP_PKEY_sign_init(context.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_sign(context.get(), out.data(), &produced, in, input.size()) > 0;
  }
  if (!ok) return false;
  output->assign(reinterpret_cast<const char*>(out.data()), produced);
  return true;
}

// The caller must make sure that four bytes exist at that position. Bytes 01 02 00 00 give 513;
// the top byte is cast first because shifting it as an int could reach the sign bit.
unsigned ReadLittleEndian(const std::string& bytes, size_t at) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
}

std::string LittleEndian(unsigned value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

bool Fail(std::string* error, const char* reason) {
  *error = reason;
  return false;
}

// Each match overwrites the one before, so "nonce=1&a=2&nonce=7" gives 7, and a later empty
// "nonce=" gives an empty result. The value is not percent-decoded. The loop ends because the last
// parameter moves start to one past the size.
std::string LastNonce(const std::string& query) {
  std::string nonce;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string parameter = query.substr(start, end - start);
    if (parameter.rfind("nonce=", 0) == 0) nonce = parameter.substr(6);
    start = end + 1;
  }
  return nonce;
}

}  // namespace

bool RsaPrivateDecrypt(const std::string& privateKeyPem, const std::string& block,
                       std::string* plain) {
  return RunPrivate(PrivateOperation::Decrypt, privateKeyPem, block, plain);
}

bool RsaPrivateWrap(const std::string& privateKeyPem, const std::string& data, std::string* block) {
  return RunPrivate(PrivateOperation::Wrap, privateKeyPem, data, block);
}

bool DecodeRequestEnvelope(const std::string& base64, const std::string& privateKeyPem,
                           DecodedRequest* out, std::string* error) {
  // Room for three bytes per four characters, with one spare group for a partial one: 10
  // characters get 9 bytes.
  std::vector<unsigned char> decoded(3 * (base64.size() / 4 + 1));
  const int length = Base64Decode(base64.data(), static_cast<int>(base64.size()), decoded.data());
  const std::string bytes(reinterpret_cast<const char*>(decoded.data()), length);
  if (bytes.size() < 4) return Fail(error, "envelope shorter than its flag word");
  const unsigned flags = ReadLittleEndian(bytes, 0);
  size_t position = 4;
  bool checked = false;
  unsigned expected = 0;
  // The RSA flag wins when both checksum flags are set, here and in the encoder. With neither, the
  // text is accepted without a comparison.
  if (flags & ENVELOPE_RSA_CRC32) {
    if (bytes.size() < 4 + kRsaBlock) return Fail(error, "envelope too short for its RSA block");
    std::string plain;
    if (!RsaPrivateDecrypt(privateKeyPem, bytes.substr(4, kRsaBlock), &plain) || plain.size() < 4) {
      return Fail(error, "RSA block does not unwrap");
    }
    expected = ReadLittleEndian(plain, 0);
    checked = true;
    position += kRsaBlock;
  } else if (flags & ENVELOPE_CRC32) {
    if (bytes.size() < 8) return Fail(error, "envelope too short for its checksum");
    expected = ReadLittleEndian(bytes, 4);
    checked = true;
    position += 4;
  }
  std::string query = bytes.substr(position);
  if (flags & ENVELOPE_SCRAMBLED) {
    ScrambleBuffer(reinterpret_cast<unsigned char*>(query.data()), static_cast<int>(query.size()));
  }
  if (checked && Crc32(query.data(), static_cast<unsigned>(query.size())) != expected) {
    return Fail(error, "checksum does not match");
  }
  const std::string nonce = LastNonce(query);
  if (nonce.empty()) return Fail(error, "no nonce");
  // Written only after every check has passed, so a refused envelope leaves the caller's struct as
  // it was.
  out->flags = flags;
  out->query = query;
  out->nonce = nonce;
  return true;
}

std::string EncodeResponseEnvelope(unsigned flags, const std::string& nonce,
                                   const std::string& document, const std::string& privateKeyPem,
                                   bool corruptChecksum) {
  // The nonce object follows the document instead of being merged into it: {"a":1} with nonce 7
  // becomes {"a":1}{"nonce":"7"}.
  std::string payload = document + "{\"nonce\":\"" + nonce + "\"}";
  unsigned checksum = Crc32(payload.data(), static_cast<unsigned>(payload.size()));
  // Changed before wrapping, so the RSA block still unwraps and only the comparison fails. Without
  // a checksum flag this has no effect.
  if (corruptChecksum) ++checksum;
  std::string envelope = LittleEndian(flags);
  if (flags & ENVELOPE_RSA_CRC32) {
    std::string block;
    // An empty string means failure; a successful reply always contains at least the flag word.
    if (!RsaPrivateWrap(privateKeyPem, LittleEndian(checksum), &block)) return std::string();
    envelope += block;
  } else if (flags & ENVELOPE_CRC32) {
    envelope += LittleEndian(checksum);
  }
  if (flags & ENVELOPE_SCRAMBLED) {
    ScrambleBuffer(reinterpret_cast<unsigned char*>(payload.data()),
                   static_cast<int>(payload.size()));
  }
  envelope += payload;
  // Base64 turns each started group of three bytes into four characters, so 10 bytes need 16.
  std::string text(4 * ((envelope.size() + 2) / 3), '\0');
  Base64Encode(reinterpret_cast<const unsigned char*>(envelope.data()),
               static_cast<int>(envelope.size()), text.data());
  return text;
}
