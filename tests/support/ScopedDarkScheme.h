#pragma once

// Puts the application's own look on the test process while it lives (the
// dark palette and the theme's style, as the application starts with), and
// the look the process had back afterwards.

#include "app/theme/ThemePalette.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

class ScopedDarkScheme {
public:
    ScopedDarkScheme()
        : palette_(QApplication::palette())
        , toolTipPalette_(QToolTip::palette())
        , style_(QApplication::style()->name())
    {
        ThemePalette::applyDarkScheme();
    }
    ~ScopedDarkScheme()
    {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
        QToolTip::setPalette(toolTipPalette_);
    }
    ScopedDarkScheme(const ScopedDarkScheme&) = delete;
    ScopedDarkScheme& operator=(const ScopedDarkScheme&) = delete;

private:
    QPalette palette_;
    QPalette toolTipPalette_;
    QString style_;
};
