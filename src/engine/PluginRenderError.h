#pragma once

#include <stdexcept>
#include <string>

// Why an offline render of a hosted plug-in failed. Its text is the case as it
// prints: "formatNotSupported(detail: \"…\")", "couldNotAllocateOutputBuffer",
// "renderFailed"; the chain logs it and the note renderer shows it.
class PluginRenderError : public std::runtime_error {
public:
    enum class Kind {
        // No channel layout could be connected; `detail` says why the last attempt failed.
        formatNotSupported,
        // A block, render or output buffer, or the output format, could not be made.
        couldNotAllocateOutputBuffer,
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
    static PluginRenderError renderFailed() { return PluginRenderError(Kind::renderFailed, {}, "renderFailed"); }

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
