// The 15-bit pseudo-random generator of the C runtime's rand(), with its state kept per thread,
// so the workers that make nonces at the same moment do not disturb each other.
#pragma once

void SeedRandom15(unsigned seed);
// A number in 0..32767.
int NextRandom15();
