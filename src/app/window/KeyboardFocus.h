#pragma once

#include <QObject>

// The panel the main window's arrow keys drive; the window keeps exactly one.
enum class FocusedPanel { renders, effectChain, browser, source };

// Which panel has the main window's keyboard. Every area reads and moves it
// here; KeyboardNavigation adds the moves between panels. Main thread only;
// changed is emitted only when the panel really changes.
class KeyboardFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    FocusedPanel panel() const { return panel_; }
    bool is(FocusedPanel panel) const { return panel_ == panel; }
    void setPanel(FocusedPanel panel);

signals:
    void changed();

private:
    FocusedPanel panel_ = FocusedPanel::renders;
};
