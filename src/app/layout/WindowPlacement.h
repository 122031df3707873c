#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// Where windows go on the screens: the rules the main window and the tool
// windows share, in global screen coordinates, without widgets.
namespace WindowPlacement {

// `frame` moved, not resized, so that it lies wholly inside `area`; a frame
// larger than the area keeps its top-left corner at the area's.
QRect keptInside(const QRect& frame, const QRect& area);

// The window's own area `client`, with the window manager's `decorations`
// (title bar and borders) drawn around it, placed on `area`: the frame with
// its decorations shrinks to the area where it is larger, though the window's
// own area never below `minimum`, and moves wholly inside, so that its title
// bar lies on the area. Answers the window's own area.
QRect clientKeptInside(const QRect& client, const QMargins& decorations, const QRect& area, const QSize& minimum);

// A frame of `size` centred in `area`, wholly inside it where it fits.
QRect centredIn(const QSize& size, const QRect& area);

// The index of the area in `areas` that `frame` overlaps most; none when it
// overlaps none.
std::optional<size_t> areaOf(const QRect& frame, const std::vector<QRect>& areas);

// The main window's first frame on a screen with `available` room: most of
// it (nine tenths each way), but where that is less than `readable` (the
// size at which the window reads whole) as much of the room as that takes;
// never below `minimum` nor beyond the room, centred.
QRect firstMainFrame(const QRect& available, const QSize& minimum, const QSize& readable = {});

} // namespace WindowPlacement
