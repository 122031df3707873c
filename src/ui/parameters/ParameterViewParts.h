#pragma once

#include "app/theme/ThemeFonts.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Small parts that the parameter views share.

// A plain-text label in the theme font, wrapping, in `color`.
QLabel* makeParameterLabel(const QString& text, ThemeFontWeight weight, double size, QColor color, QWidget* parent);

// The standard divider: a line 1 pt high across the width offered.
QWidget* makeParameterDivider(QWidget* parent);
