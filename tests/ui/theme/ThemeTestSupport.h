#pragma once

// Renders a control on a panel-coloured background, as a window would show it,
// and compares colours the way a look is judged: channel by channel, within
// one step of rounding.

#include "app/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include <cmath>
#include <cstdlib>

// A window whose background is ThemePalette::panel, holding one control at
// its top left corner without margins.
struct PanelHost {
    QWidget window;
    QWidget* box = new QWidget(&window);

    explicit PanelHost(QWidget* control)
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, ThemePalette::panel);
        window.setPalette(palette);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
        box->move(0, 0);
        box->resize(control->sizeHint());
        window.resize(box->size() + QSize(20, 20));
    }

    QImage render() { return window.grab().toImage(); }
};

// `over` seen through `color` drawn at `opacity`.
inline QColor blended(const QColor& color, double opacity, const QColor& over)
{
    const auto mix = [opacity](int top, int bottom) {
        return static_cast<int>(std::lround(top * opacity + bottom * (1 - opacity)));
    };
    return QColor(mix(color.red(), over.red()), mix(color.green(), over.green()), mix(color.blue(), over.blue()));
}

inline ::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected)
{
    if (std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1
        && std::abs(actual.blue() - expected.blue()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}
