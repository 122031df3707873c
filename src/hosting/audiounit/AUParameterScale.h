#pragma once

class AudioUnitParameter;

// How an Audio Unit parameter's plain values map onto the normalised 0…1 that the
// chain uses: linear between its minimum and maximum, or logarithmic when the unit
// asks for a logarithmic display and the minimum is above 0. Arithmetic is in
// double; values are narrowed to float only when they are set on the unit.
struct AUParameterScale {
    double min = 0;
    double max = 1;
    bool isLogarithmic = false;

    bool operator==(const AUParameterScale&) const = default;

    static AUParameterScale of(const AudioUnitParameter& parameter);

    // 0 when the minimum is not below the maximum; else the value clamped into the
    // range and mapped onto 0…1.
    double normalize(double value) const;
    // The normalised value clamped into 0…1, mapped onto the range.
    double denormalize(double normalized) const;
};
