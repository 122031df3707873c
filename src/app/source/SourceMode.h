#pragma once

#include <QString>

#include <array>
#include <optional>

// Which tab of the source panel is shown, and so where Evolve takes its sound
// from: the loaded sample, the instrument slot, or the file browser (whose
// chosen file is evolved as a sample).
enum class SourceMode { sample, instrument, browser };

// Every case, in tab order (Tab steps through them in this order).
inline constexpr std::array<SourceMode, 3> allSourceModes { SourceMode::sample, SourceMode::instrument,
    SourceMode::browser };

// The stored text of a mode: "SMP", "INSTR", "BRW".
inline QString sourceModeRawValue(SourceMode mode)
{
    switch (mode) {
    case SourceMode::sample:
        return QStringLiteral("SMP");
    case SourceMode::instrument:
        return QStringLiteral("INSTR");
    case SourceMode::browser:
        return QStringLiteral("BRW");
    }
    return {};
}

// The mode of a stored text, compared exactly (case-sensitive); none for any
// other text.
inline std::optional<SourceMode> sourceModeFromRawValue(const QString& raw)
{
    for (SourceMode mode : allSourceModes) {
        if (sourceModeRawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}
