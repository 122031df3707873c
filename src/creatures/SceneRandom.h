#pragma once

// Uniform real draws for the creatures world, from systemRandom() (so tests
// seed them with a ScopedRandomSource). One 64-bit word per draw. Main thread
// only, like the world itself.

// lo…hi, both ends included.
double uniformClosed(double lo, double hi);
// lo included, hi excluded.
double uniformHalfOpen(double lo, double hi);
