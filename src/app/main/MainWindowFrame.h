#pragma once

#include <QRect>

#include <optional>

class PreferenceStore;

// Where the user left the main window: its frame as it is when not
// maximised (the window's own area, in global screen coordinates) and
// whether it was maximised. Stored under "mainWindowFrame" as an object of
// whole numbers x, y, width and height and a boolean maximized.
struct MainWindowFrame {
    static constexpr const char* key = "mainWindowFrame";

    QRect normal;
    bool maximized = false;

    // The stored frame; none when there is none or it is not such an object
    // with a frame of positive size.
    static std::optional<MainWindowFrame> stored(const PreferenceStore& store);
    void store(PreferenceStore& store) const;

    bool operator==(const MainWindowFrame&) const = default;
};
