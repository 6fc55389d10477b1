// Flag bits of the request and response envelopes.
#pragma once

enum : unsigned {
  ENVELOPE_SCRAMBLED = 1,  // payload passed through ScrambleBuffer
  ENVELOPE_CRC32 = 2,      // plain CRC-32 of the payload follows the flag word
  ENVELOPE_RSA_CRC32 = 4,  // RSA-wrapped CRC-32 follows instead of the plain one
};
