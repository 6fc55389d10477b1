// The request envelope: the query of a server call, with a nonce, moved into the single query
// parameter v_ as base64 of [flag word][checksum][payload].
//
//   flag word  4 bytes, little-endian, the caller's ENVELOPE_* bits
//   checksum   128 bytes: CRC-32 of the plain payload wrapped with the server's RSA public key
//              (ENVELOPE_RSA_CRC32), or 4 bytes: the plain CRC-32 (ENVELOPE_CRC32), or nothing
//   payload    the query text and "nonce=N", scrambled when ENVELOPE_SCRAMBLED is set
#pragma once

constexpr int kMaxPathAndQuery = 1023;  // longer service paths are refused
constexpr int kRequestUrlSize = 5124;   // what CallServer gives BuildRequestUrl

// Writes "<path>?v_=<escaped base64 envelope>", relative to the server base URL, into out.
// pathAndQuery is the service path, optionally followed by "?" and its formatted query.
// Returns 1, or 0 with out untouched when pathAndQuery is absent or 1024 characters or longer,
// when the RSA wrapping fails, or when capacity cannot hold the URL together with the base URL
// and 10 more characters. Reads the base URL and key of ProtocolServerContext().
int BuildRequestUrl(unsigned flags, const char* nonce, const char* pathAndQuery, char* out,
                    int capacity);
