#pragma once

#include <QMargins>
#include <QRect>

#include <optional>

class PreferenceStore;

// Where the user left the main window: its frame as it is when not
// maximised (the window's own area, in global screen coordinates), the same
// frame as the user saw it (with the window manager's title bar and borders)
// and whether it was maximised. Stored under "mainWindowFrame" as an object
// of whole numbers x, y, width and height (the window's own area), an object
// "seen" of the same four for the frame with its decorations, and a boolean
// maximized. Frames stored before the seen frame was kept have none.
struct MainWindowFrame {
    static constexpr const char* key = "mainWindowFrame";

    QRect normal;
    bool maximized = false;
    std::optional<QRect> seen = std::nullopt;

    // The window manager's decorations around `normal`: none when no seen
    // frame was stored or it does not hold the window's own area.
    QMargins decorations() const;

    // The stored frame; none when there is none or it is not such an object
    // with a frame of positive size. A seen frame that is no such frame is
    // left out.
    static std::optional<MainWindowFrame> stored(const PreferenceStore& store);
    void store(PreferenceStore& store) const;

    bool operator==(const MainWindowFrame&) const = default;
};
