#pragma once

#include "app/theme/FitText.h"

#include <QWidget>

#include <optional>

// A one-line label showing, centred, the first FitText form of its title that
// fits its width (the last form when none does), in the widget's own font and
// text colour. It never shrinks the font: only the text gets shorter. The
// forms are made and measured once per title and font, so a resize costs a
// scan of known widths.
class FitTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit FitTextLabel(const QString& title = {}, bool allowsEmpty = false, QWidget* parent = nullptr);

    const FitText& fitText() const { return fitText_; }
    void setTitle(const QString& title);
    void setAllowsEmpty(bool allowsEmpty);

    // The form shown at the present width.
    QString shownText() const;

    // Wide enough for the whole title; as narrow as the last form.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const FitTextLayout& layout() const;
    QSize sizeFor(double width) const;
    void changed();

    FitText fitText_;
    mutable std::optional<FitTextLayout> layout_;
};
