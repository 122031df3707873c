#pragma once

// Moves a value by a uniform random amount within ± deviation × (upper − lower),
// reflecting at both bounds, using 53 random bits from the system random source.
// The deviation is clamped into [0, 1]; callers pass finite bounds with
// lower ≤ upper. Safe on any thread.
double mutateValue(double value, double deviation, double lower, double upper);
