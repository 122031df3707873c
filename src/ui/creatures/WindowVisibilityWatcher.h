#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Tells whether the window that holds a widget can be seen: shown, not
// minimised and exposed. A widget without a window counts as visible. The
// answer is reported after the event that changed it, from the event loop,
// and only when it changes. X11 reports no occlusion: a window covered by
// others still counts as visible. Main thread only.
class WindowVisibilityWatcher : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibilityWatcher(QWidget& widget);

    // The last answer reported (true at first).
    bool isVisible() const { return visible_; }
    // The answer now, reported or not.
    bool windowIsVisible() const;

signals:
    void visibleChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void report();

    QWidget& widget_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    bool visible_ = true;
    bool reportPending_ = false;
};
