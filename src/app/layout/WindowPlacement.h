#pragma once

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

// A frame of `size` centred in `area`, wholly inside it where it fits.
QRect centredIn(const QSize& size, const QRect& area);

// The index of the area in `areas` that `frame` overlaps most; none when it
// overlaps none.
std::optional<size_t> areaOf(const QRect& frame, const std::vector<QRect>& areas);

// The main window's first frame on a screen with `available` room: most of
// it (nine tenths each way), never below `minimum` nor beyond the room,
// centred.
QRect firstMainFrame(const QRect& available, const QSize& minimum);

} // namespace WindowPlacement
