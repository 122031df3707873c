#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Why an offline render of a hosted plug-in failed. Its text is the case as it
// prints: "formatNotSupported(detail: \"…\")", "couldNotAllocateOutputBuffer",
// "latencyTooLong(frames: N)", "renderFailed"; the note renderer shows it, and
// reason() says it in words for the chain's failure lines.
class PluginRenderError : public std::runtime_error {
public:
    enum class Kind {
        // No channel layout could be connected; `detail` says why the last attempt failed.
        formatNotSupported,
        // A block, render or output buffer, or the output format, could not be made.
        couldNotAllocateOutputBuffer,
        // The plug-in reports a latency longer than the longest sound a render may
        // make; `detail` holds it in frames.
        latencyTooLong,
        // The plug-in reported an error, a buffer that must receive audio has no
        // channels, or an instrument has no MIDI input.
        renderFailed,
    };

    static PluginRenderError formatNotSupported(const std::string& detail)
    {
        return PluginRenderError(Kind::formatNotSupported, detail, "formatNotSupported(detail: \"" + detail + "\")");
    }
    static PluginRenderError couldNotAllocateOutputBuffer()
    {
        return PluginRenderError(Kind::couldNotAllocateOutputBuffer, {}, "couldNotAllocateOutputBuffer");
    }
    static PluginRenderError latencyTooLong(int64_t frames)
    {
        const std::string count = std::to_string(frames);
        return PluginRenderError(Kind::latencyTooLong, count, "latencyTooLong(frames: " + count + ")");
    }
    static PluginRenderError renderFailed() { return PluginRenderError(Kind::renderFailed, {}, "renderFailed"); }

    // The failure in words, for a line a user reads.
    std::string reason() const
    {
        switch (kind_) {
        case Kind::formatNotSupported:
            return "no channel layout could be connected (" + detail_ + ")";
        case Kind::couldNotAllocateOutputBuffer:
            return "there was no room for its output";
        case Kind::latencyTooLong:
            return "it reports a latency of " + detail_ + " samples, longer than any render";
        case Kind::renderFailed:
            break;
        }
        return "the plugin reported an error while it rendered";
    }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

private:
    PluginRenderError(Kind kind, std::string detail, const std::string& text)
        : std::runtime_error(text)
        , kind_(kind)
        , detail_(std::move(detail))
    {
    }

    Kind kind_;
    std::string detail_;
};
