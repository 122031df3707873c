#pragma once

#include "chain/PluginDescriptor.h"

#include <optional>
#include <string>
#include <vector>

// The plug-ins that were at work when the application last crashed. The next
// document open refuses their slots with the reason given here (each slot keeps
// its record, so nothing of the document is lost); after that open they load
// as any other. Main thread.
class CrashedPlugins {
public:
    struct Entry {
        // Symbolic links resolved.
        std::string bundlePath;
        // None: every class of the bundle.
        std::optional<std::string> classID;
        std::string reason;

        bool operator==(const Entry&) const = default;
    };

    // The application's list.
    static CrashedPlugins& shared();

    void refuseAtNextOpen(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    // Why the descriptor's plug-in may not load now; none when it may.
    std::optional<std::string> refusal(const PluginDescriptor& descriptor) const;
    // A document open has ended: what it refused loads again from now on.
    void documentOpenEnded();

private:
    std::vector<Entry> entries_;
};
