#pragma once

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>

// Why a standard MIDI file could not be read. Its message is the text shown to
// the user when an import fails.
class MIDIFileError : public std::exception {
public:
    enum class Case {
        notAMIDIFile,
        unsupportedTiming,
        noNotes,
        tooLarge,
    };

    explicit MIDIFileError(Case errorCase) noexcept : case_(errorCase) { }

    Case errorCase() const noexcept { return case_; }

    // The user-facing message, as UTF-8.
    const char* what() const noexcept override;
    QString message() const { return QString::fromUtf8(what()); }

    friend bool operator==(const MIDIFileError& a, const MIDIFileError& b) noexcept { return a.case_ == b.case_; }

private:
    Case case_;
};

template <>
struct std::hash<MIDIFileError> {
    size_t operator()(const MIDIFileError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
