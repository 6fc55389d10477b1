// The nonce of a server call: the millisecond tick count as a signed 32-bit number followed by
// a random number in 0..32767, both in decimal with no separator, e.g. "1234567891234".
#pragma once

constexpr int kNonceSize = 50;  // buffer size; a nonce has at most 16 characters

// Makes a new nonce into out (kNonceSize bytes). The random number comes from this thread's
// generator, seeded with the current time in seconds just before.
void MakeNonce(char* out);

// The text form: tick printed as a signed number (negative from 2^31 on), then random.
void FormatNonce(unsigned tick, int random, char* out);
