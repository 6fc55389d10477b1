// The server's half of the envelopes, with the vendor's private key: reading the request
// envelope of the v_ parameter and wrapping reply documents. Used by the vendor server and by
// tests that play the server. Portable.
#pragma once

#include <string>

struct DecodedRequest {
  unsigned flags = 0;
  std::string query;  // the plain query text, "nonce=N" included
  std::string nonce;  // the value of its last nonce parameter
};

// Decodes the base64 text of a request envelope (already percent-decoded). False, with a short
// reason in *error, when it is not base64, is too short for its flags, its RSA block does not
// unwrap, its checksum does not match or it carries no nonce.
bool DecodeRequestEnvelope(const std::string& base64, const std::string& privateKeyPem,
                           DecodedRequest* out, std::string* error);

// The body of a reply: base64 of the flag word, the checksum (wrapped with the private key for
// ENVELOPE_RSA_CRC32) and the payload document + {"nonce":"N"}, scrambled when asked. With
// corruptChecksum the checksum is off by one, for tests of the client's refusal.
std::string EncodeResponseEnvelope(unsigned flags, const std::string& nonce,
                                   const std::string& document, const std::string& privateKeyPem,
                                   bool corruptChecksum = false);

// PKCS#1 v1.5 operations with the private key: unwrap a block the client encrypted (type 2),
// and wrap data so that the public key recovers it (type 1). False on any failure.
bool RsaPrivateDecrypt(const std::string& privateKeyPem, const std::string& block,
                       std::string* plain);
bool RsaPrivateWrap(const std::string& privateKeyPem, const std::string& data, std::string* block);
