#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class QWindow;
class X11OcclusionWatch;

// Tells whether the window that holds a widget can be seen: shown, not
// minimised, exposed and, on X11, not fully covered by other windows (as the
// X server reports it; under a compositor it reports no covering). A widget
// without a window counts as visible. The answer is reported after the event
// that changed it, from the event loop, and only when it changes. Main thread
// only.
class WindowVisibilityWatcher : public QObject {
    Q_OBJECT
public:
    explicit WindowVisibilityWatcher(QWidget& widget);
    ~WindowVisibilityWatcher() override;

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
    void reportLater();
    void report();

    QWidget& widget_;
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::unique_ptr<X11OcclusionWatch> occlusion_; // none off X11
    bool visible_ = true;
    bool reportPending_ = false;
};
