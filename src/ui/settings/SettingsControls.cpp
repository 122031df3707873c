/*
 * Makes the labels, lines, stacks and controls that settings pages are put together from. A
 * control bound to a setting carries its key: the user's action writes to the SettingsModel, and
 * the model's valueChanged, filtered by that key, makes the control read the value again. Signals
 * are blocked while a control is set from the program, so that showing a value is not taken for a
 * user's choice.
 */
#include "ui/settings/SettingsControls.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/parameters/TabularText.h"
#include "ui/theme/SlotCheckbox.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QLabel* makeSettingsTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::text);
    label->setPalette(palette);
    return label;
}

QLabel* makeSettingsCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(themeFont(ThemeFontWeight::everyday, 12));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemePalette::secondaryText);
    label->setPalette(palette);
    return label;
}

QWidget* makeSettingsDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A plain QWidget paints no background of its own accord; with this on, the Window colour set
    // below becomes the line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ThemePalette::line);
    line->setPalette(palette);
    return line;
}

// The stack has no parent yet: the caller gives it an owner by setLayout or by adding it to
// another layout. A fractional spacing is cut, not rounded: 10.9 gives 10.
QBoxLayout* makeSettingsStack(double spacing)
{
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(spacing));
    return stack;
}

void showOnSlider(QSlider* slider, double value)
{
    // Clamped while still a double, so that a value far outside the range cannot overflow the
    // conversion to int. Rounding then takes halves away from zero: 2.5 shows as 3.
    const double clamped
        = std::clamp(value, static_cast<double>(slider->minimum()), static_cast<double>(slider->maximum()));
    const QSignalBlocker blocker(slider);
    slider->setValue(static_cast<int>(std::lround(clamped)));
}

SettingsValueText::SettingsValueText(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SettingsValueText::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    // The size hint follows the text, so the layout has to ask again; update() covers a new text
    // of the same width.
    updateGeometry();
    update();
}

QSize SettingsValueText::sizeHint() const
{
    const TabularText shown(text_, font());
    // Rounded up, as a width of 23.2 cut to 23 would leave the text too little room.
    return QSize(static_cast<int>(std::ceil(shown.width())), fontMetrics().height());
}

void SettingsValueText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ThemePalette::secondaryText);
    const TabularText shown(text_, font());
    const QFontMetricsF metrics(font());
    // Centres the line by its full height: in a widget 20 high, a font of height 16 and ascent 12
    // has its baseline at 2 + 12 = 14.
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    shown.draw(painter, QPointF(width() - shown.width(), baseline));
}

SettingsPicker::SettingsPicker(SettingsModel& view, std::string key, std::vector<std::pair<QString, QString>> items,
    int width, QWidget* parent)
    : QComboBox(parent)
    , view_(view)
    , key_(std::move(key))
{
    // The tag goes in as the item's user data, where findData and itemData look by default.
    for (const auto& [label, tag] : items)
        addItem(label, tag);
    setFixedWidth(width);
    refresh();
    // activated comes from the user only; a refresh never stores.
    connect(this, &QComboBox::activated, this,
        [this](int index) { view_.setText(key_, itemData(index).toString()); });
    connect(&view_, &SettingsModel::valueChanged, this, [this](const QString& changed) {
        // The signal reports changes of other settings too; only this picker's own key matters.
        if (changed.toStdString() == key_)
            refresh();
    });
}

void SettingsPicker::refresh()
{
    const QSignalBlocker blocker(this);
    // findData gives -1 when no item carries the value, and the box then shows no choice.
    setCurrentIndex(findData(view_.text(key_)));
}

SlotCheckbox* makeSettingsToggle(SettingsModel& view, const ThemeColors& colors, const std::string& key,
    const QString& label, QWidget* parent)
{
    // The toggle is the context of both connections, so they end with it. The click handler holds
    // the model by reference: the model must outlive the toggle.
    auto* toggle = new SlotCheckbox(colors, label, parent);
    toggle->setChecked(view.flag(key));
    // clicked comes from the user only.
    QObject::connect(toggle, &SlotCheckbox::clicked, toggle, [&view, key](bool on) { view.setFlag(key, on); });
    QObject::connect(&view, &SettingsModel::valueChanged, toggle, [&view, toggle, key](const QString& changed) {
        if (changed.toStdString() != key)
            return;
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(view.flag(key));
    });
    return toggle;
}
