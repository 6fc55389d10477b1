// Base64 coder of the server envelopes and the stored key block (RFC 4648 alphabet, "=" padding).
#pragma once

// Writes 4 * ceil(length / 3) characters and no terminator: callers clear the buffer first and
// rely on that for the terminating NUL. Returns the number of characters written.
int Base64Encode(const unsigned char* data, int length, char* out);

// Decodes groups of four characters into up to 3 * ceil(length / 4) bytes and returns how many
// were written. Padding or any character outside the alphabet in the third or fourth position
// of a group ends decoding, as does the end of the input; the first two positions of a group are
// not checked. Malformed input is not reported: callers judge the length.
int Base64Decode(const char* text, int length, unsigned char* out);
