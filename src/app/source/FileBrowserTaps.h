#pragma once

#include "app/source/FileBrowserModel.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The tap rules of the file browser's listing. A first tap selects the entry
// and previews a sound; a second tap on the same entry within the interval
// opens a folder or activates a file and leaves the selection alone. The
// interval is timed here with the clock given, never the desktop's
// double-click setting, so a third quick tap counts as a first tap again.
// Main thread only; the model must outlive the rules.
class FileBrowserTaps {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A second tap this much later or more is a first tap.
    static constexpr std::chrono::milliseconds doubleTapInterval { 400 };

    // `clock`: the steady clock when none is given.
    explicit FileBrowserTaps(FileBrowserModel& model, Clock clock = {});

    void handleTap(const FileBrowserModel::Entry& entry);

private:
    FileBrowserModel& model_;
    Clock clock_;
    // The entry and moment of the last first tap.
    std::optional<QString> lastTapURL_;
    std::chrono::steady_clock::time_point lastTapTime_;
};
