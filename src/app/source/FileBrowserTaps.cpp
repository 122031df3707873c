/*
 * Turns taps on the browser's listing into model calls, remembering the last first tap's entry and
 * time to tell a second tap from a new one.
 */
#include "app/source/FileBrowserTaps.h"

FileBrowserTaps::FileBrowserTaps(FileBrowserModel& model, Clock clock)
    : model_(model)
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

void FileBrowserTaps::handleTap(const FileBrowserModel::Entry& entry)
{
    const auto now = clock_();
    // With the 400 ms interval, a repeat after 399 ms opens; after 400 it selects again.
    if (lastTapURL_ == entry.url && now - lastTapTime_ < doubleTapInterval) {
        lastTapURL_.reset();
        // The first tap selected the entry; opening a folder clears it.
        if (entry.kind == FileBrowserModel::Kind::folder)
            model_.openFolder(entry.url);
        else
            model_.activate(entry);
        return;
    }
    lastTapURL_ = entry.url;
    lastTapTime_ = now;
    model_.setSelection(entry.url);
    if (entry.kind == FileBrowserModel::Kind::audio)
        model_.preview(entry.url);
}
