// The envelope payload scrambler: every byte complemented with its two halves exchanged.
// The operation is its own inverse, so one routine scrambles and descrambles.
#pragma once

void ScrambleBuffer(unsigned char* data, int length);
