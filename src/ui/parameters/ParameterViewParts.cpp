/*
 * Makes the label and the divider that the parameter views share, coloured through each widget's
 * own palette.
 */
#include "ui/parameters/ParameterViewParts.h"

#include "app/theme/ThemePalette.h"

#include <QLabel>

QLabel* makeParameterLabel(const QString& text, ThemeFontWeight weight, double size, QColor color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Left to detect the format, QLabel could render a text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(themeFont(weight, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QWidget* makeParameterDivider(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setFixedHeight(1);
    // A plain QWidget paints its Window colour only with this set.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, ThemePalette::line);
    divider->setPalette(palette);
    return divider;
}
