#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The export's own failures. Its text is the case name, with the status in
// parentheses for cannotWrite and the system's reason after it when the
// system gave one: "cannotWrite(2): No space left on device", "missingBuffer".
class AudioFileExportError : public std::runtime_error {
public:
    enum class Kind { cannotWrite, missingBuffer };

    // The integer AIFF writer failed; `status` is libsndfile's error number,
    // `reason` the system's description of its error, if any.
    static AudioFileExportError cannotWrite(int32_t status, const std::string& reason = {})
    {
        return AudioFileExportError(Kind::cannotWrite, status,
            "cannotWrite(" + std::to_string(status) + ")" + (reason.empty() ? "" : ": " + reason));
    }
    // The render has no audio.
    static AudioFileExportError missingBuffer() { return AudioFileExportError(Kind::missingBuffer, 0, "missingBuffer"); }

    Kind kind() const { return kind_; }
    int32_t status() const { return status_; }

private:
    AudioFileExportError(Kind kind, int32_t status, const std::string& text)
        : std::runtime_error(text)
        , kind_(kind)
        , status_(status)
    {
    }

    Kind kind_;
    int32_t status_;
};
