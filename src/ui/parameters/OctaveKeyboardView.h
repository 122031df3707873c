#pragma once

#include "app/parameters/Binding.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class ThemeColors;

// A one-octave piano keyboard that edits a 12-bit note mask: a lit key (in
// the accent colour) allows its note, a click on a key switches its bit and
// nothing else. 64 pt high and as wide as it is given; see
// OctaveKeyboardLayout for the keys' places. Each key is also a button for
// assistive tools, labelled "Original", "+1" … "+11". Holds no model: the mask
// is read through its binding at every paint (call update() when it changed
// elsewhere). Disabled, it takes no clicks; the owner dims it. Main thread only.
class OctaveKeyboardView : public QWidget {
    Q_OBJECT
public:
    OctaveKeyboardView(const ThemeColors& colors, Binding<int> mask, QWidget* parent = nullptr);

    void setMask(Binding<int> mask);
    // The key of `note`, 0…11.
    QAbstractButton* key(int note) const { return keys_[static_cast<size_t>(note)]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void toggle(int note);
    void placeKeys();

    const ThemeColors& colors_;
    Binding<int> mask_;
    std::array<QAbstractButton*, 12> keys_ {};
};
