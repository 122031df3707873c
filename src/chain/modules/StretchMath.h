#pragma once

#include <complex>
#include <span>

// The phase vocoder's per-bin trigonometry over whole frames, four bins at a time.
// Both are accurate to a few units in the last place of single precision (within
// 1e-6 of the exact values) and give the same result for a value wherever it sits
// in the arrays, so renders stay bit-identical from run to run. Allocate nothing;
// any thread.

// phases[k] = the argument of bins[k], atan2(imaginary, real) in −π…π; 0 where both
// parts are 0.
void phasesOf(std::span<const std::complex<float>> bins, std::span<float> phases);

// sines[k] = sin(angles[k]) and cosines[k] = cos(angles[k]), for angles of up to a
// few thousand radians either way.
void sinesAndCosines(std::span<const float> angles, std::span<float> sines, std::span<float> cosines);
