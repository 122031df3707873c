#pragma once

#include "app/theme/FitText.h"
#include "ui/theme/ThemeButtonStyle.h"

#include <QAbstractButton>

#include <optional>

// A push button in ThemeButtonStyle. Its label is the title on one line; with
// fitting on, the title gives way to ever shorter forms (FitText) when the
// button is narrower than it. Takes the style's font when made; a disabled
// button (or one in a disabled container) is dimmed and does not fire.
class ThemeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ThemeButton(const QString& title, ThemeButtonStyle style = {}, QWidget* parent = nullptr);

    const ThemeButtonStyle& buttonStyle() const { return style_; }
    void setButtonStyle(const ThemeButtonStyle& style);

    // Shows the title as FitText; `allowsEmpty` lets the label vanish when
    // not even its last character fits, `lastWordFirst` shortens a title of
    // several words to its last word before anything else.
    void setTitleFits(bool allowsEmpty, bool lastWordFirst = false);
    // The form of the title the button shows at its present width.
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The button around `label` on one line, in the button's font.
    QSize sizeForLabel(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF labelRect() const;
    // The button around a label of that width.
    QSize sizeForLabel(double labelWidth) const;
    // The title's forms in the present font; only while fitting.
    const FitTextLayout& fitLayout() const;

    ThemeButtonStyle style_;
    // While fitting: how (its title is the button's text).
    std::optional<FitText> fitting_;
    mutable std::optional<FitTextLayout> fitLayout_;
};
