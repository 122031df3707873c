#pragma once

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>

// Why a standard MIDI file could not be read. Its message is the text shown to
// the user when an import fails.
class MIDIFileError : public std::exception {
public:
    enum class Kind {
        notAMIDIFile,
        unsupportedTiming,
        noNotes,
        tooLarge,
    };

    explicit MIDIFileError(Kind kind) noexcept : kind_(kind) { }

    Kind kind() const noexcept { return kind_; }

    // The user-facing message, as UTF-8.
    const char* what() const noexcept override;
    QString message() const { return QString::fromUtf8(what()); }

    friend bool operator==(const MIDIFileError& a, const MIDIFileError& b) noexcept { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

template <>
struct std::hash<MIDIFileError> {
    size_t operator()(const MIDIFileError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
