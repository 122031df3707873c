#pragma once

#include "app/evolve/EvolveControls.h"
#include "app/parameters/Binding.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class EvolveOptionsButton;
class ModifierKeyMonitor;
class ThemeColors;

// The Evolve button: a prominent face in the evolve colour whose title and
// action follow Ctrl and Shift while the pointer is over it (Ctrl: Evolve
// Source; Shift: Evolve Preview; both: Source Preview), with "●" after the
// title while the options differ from the default. The title sits in the
// leading 80 %; the options pull-down covers the trailing 20 % and works
// whatever the button's own state.
//
// While hovered, a ModifierKeyMonitor follows the keys, so the title and the
// enabled state change at once as a key goes down or up; there is at most
// one, installed on entering and removed on leaving, hiding and opening the
// options menu. A click acts on the modifiers of the click itself; the
// tooltip names the keys. A disabled button is drawn dimmed and
// does nothing. Main thread only.
class EvolveButton : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::function<EvolveControls::Flags()> flags;
        EvolveControls::Actions actions;
        Binding<EvolveOptions> options;
        std::function<bool()> isModeFixed;
    };

    EvolveButton(const ThemeColors& colors, Inputs inputs, QWidget* parent = nullptr);
    ~EvolveButton() override;

    bool buttonIsHovered() const { return buttonIsHovered_; }
    Qt::KeyboardModifiers heldKeys() const { return heldKeys_; }
    bool hasKeyMonitor() const { return keyMonitor_ != nullptr; }
    EvolveControls::ActionKind actionKind() const;
    QString title() const;
    bool showsMarker() const;
    bool isActionEnabled() const;
    EvolveOptionsButton& optionsButton() const { return *options_; }

    // Entering (true) reads the keys held now and installs the monitor;
    // leaving removes it and forgets the keys.
    void setButtonHover(bool hovering);
    void updateHeldKeys(Qt::KeyboardModifiers modifiers);
    void clearButtonHover();
    // A click with these modifiers, as a release on the button runs it.
    void performEvolveClick(Qt::KeyboardModifiers modifiers);
    // The flags or the options changed.
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF labelRect() const;
    double labelWidth() const;

    const ThemeColors& colors_;
    Inputs inputs_;
    EvolveOptionsButton* options_;
    ModifierKeyMonitor* keyMonitor_ = nullptr;
    bool buttonIsHovered_ = false;
    Qt::KeyboardModifiers heldKeys_;
    bool isPressed_ = false;
};
