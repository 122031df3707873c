#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A failure reported by an Audio Unit or its component: a status code and the
// component's own description. The description is what the user and the log see.
class AudioUnitError : public std::runtime_error {
public:
    // Status codes the layer and its components use.
    static constexpr int32_t invalidProperty = -10879;
    static constexpr int32_t invalidParameter = -10878;
    static constexpr int32_t invalidElement = -10877;
    static constexpr int32_t noConnection = -10876;
    static constexpr int32_t failedInitialization = -10875;
    static constexpr int32_t tooManyFramesToProcess = -10874;
    static constexpr int32_t formatNotSupported = -10868;
    static constexpr int32_t uninitialized = -10867;
    static constexpr int32_t initialized = -10849;

    AudioUnitError(int32_t status, const std::string& description)
        : std::runtime_error(description)
        , status_(status)
    {
    }

    int32_t status() const { return status_; }

private:
    int32_t status_;
};
