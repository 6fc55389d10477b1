// RSA operations with the vendor server's public key (PEM, SubjectPublicKeyInfo) on short
// blocks, PKCS#1 v1.5 padding. The key text is parsed on every call; nothing is shared between
// calls, so both may run on any thread.
#pragma once

// Encrypts input (block type 2). outLength holds the capacity of out on entry and the number of
// bytes written (the modulus size, 128 for a 1024-bit key) on success; it is left unchanged on
// failure. Fails when the key does not parse or the capacity is below the modulus size.
bool RsaPublicEncrypt(const char* keyPem, const unsigned char* input, int inputLength,
                      unsigned char* out, int* outLength);

// Recovers the data the server wrapped with its private key (block type 1). Same use of
// outLength; fails when the key does not parse, the capacity is below the modulus size or the
// block does not unwrap.
bool RsaPublicDecrypt(const char* keyPem, const unsigned char* input, int inputLength,
                      unsigned char* out, int* outLength);
