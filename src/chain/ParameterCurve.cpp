/*
 * Scales a copy of the curve, so the original stays unchanged and an absent point list stays
 * absent.
 */
#include "chain/ParameterCurve.h"

ParameterCurve ParameterCurve::scaled(double factor) const
{
    ParameterCurve result { constant * factor, points };
    if (result.points) {
        for (double& point : *result.points)
            point *= factor;
    }
    return result;
}
