#pragma once

#include <QColor>

// The manual window's fixed colours; the theme colours come from ThemeColors.
namespace LearnStyle {

inline const QColor windowBackground { 19, 20, 21 };
inline const QColor tabFill { 37, 37, 39 }; // also the symbol tiles
inline const QColor selectedTabFill { 48, 48, 51 };
inline const QColor pictureBorder { 51, 51, 54 }; // also the placeholder's dashes
inline const QColor placeholderFill { 16, 16, 18 };
inline const QColor defaultBlue { 61, 140, 242 };
inline const QColor primaryText = QColor::fromRgbF(0.85f, 0.85f, 0.85f);
inline const QColor secondaryText = QColor::fromRgbF(0.55f, 0.55f, 0.55f);
inline const QColor badgeNumber = Qt::black;

// The column of blocks: at most this wide, padded on every side.
inline constexpr int columnWidth = 640;
inline constexpr int columnPadding = 24;

} // namespace LearnStyle
