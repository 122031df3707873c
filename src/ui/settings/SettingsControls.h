#pragma once

#include "app/settings/SettingsModel.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QBoxLayout;
class QSlider;
class SlotCheckbox;
class ThemeColors;

// The building blocks the Settings pages share. Each control shows one
// setting of the SettingsModel and writes it only when the user acts: a refresh
// from the view never writes back.

// A text in the window's font and the bright text colour.
QLabel* makeSettingsTitle(const QString& text, QWidget* parent);
// An explanation under a control: everyday 12 pt, the secondary text colour,
// wrapped to the page's width.
QLabel* makeSettingsCaption(const QString& text, QWidget* parent);
// A thin horizontal line across the page.
QWidget* makeSettingsDivider(QWidget* parent);
// A vertical stack, aligned to the leading edge, with `spacing` between items.
QBoxLayout* makeSettingsStack(double spacing);
// Puts `slider` at `value`, or at its nearer end when the value lies outside
// its range (a hand-edited preference), without telling anyone: showing a
// value never stores it.
void showOnSlider(QSlider* slider, double value);

// A value beside a slider: the text at the trailing edge in monospaced digits
// and the secondary text colour.
class SettingsValueText : public QWidget {
    Q_OBJECT
public:
    explicit SettingsValueText(QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// A pop-up menu of fixed width over a choice setting: each item its label and
// the raw value as its tag. Shows the view's value (the default case for a
// stored text that is no raw value); choosing an item stores its tag.
class SettingsPicker : public QComboBox {
    Q_OBJECT
public:
    SettingsPicker(SettingsModel& view, std::string key, std::vector<std::pair<QString, QString>> items, int width,
        QWidget* parent = nullptr);
    void refresh();

private:
    SettingsModel& view_;
    std::string key_;
};

// A check box over a flag setting.
SlotCheckbox* makeSettingsToggle(SettingsModel& view, const ThemeColors& colors, const std::string& key,
    const QString& label, QWidget* parent);
