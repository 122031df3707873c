#pragma once

#include <QWidget>

class QScrollArea;

// The Keyboard Shortcuts window: the shortcut list's sections on the panel
// colour, one under the other in a vertical scroll area; each line holds its
// keys in an 80-point column that wraps and, beside them, what they do. A
// fixed 540 × 500 window with a title and a close button only, above the
// other windows. Main thread only.
class KeyboardShortcutsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 540, 500 };
    static constexpr int keysWidth = 80;

    explicit KeyboardShortcutsWindow(QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scrollArea_; }

private:
    QScrollArea* scrollArea_;
};
