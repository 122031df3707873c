#pragma once

#include <QObject>

#include <functional>

class QDropEvent;
class QMimeData;
class QWidget;

// Notices a file dragged in from outside the application over the source
// panel, so the window can bring the Sample tab, whose drop zone takes the
// file, to the front. Qt hands a drag to the deepest widget that accepts
// drops, not to the panel around it, so the watcher follows the drag events
// of the panel and of every widget inside it, present and future. It calls
// `onHover` once per entry into the panel, for local files that none of the
// application's own drags carries; moving inside the panel calls nothing more.
//
// It never takes a drop: the children's events go on to them untouched, and
// the panel itself lets a drag enter only to learn when it leaves, refusing
// every position, so a release on it drops nothing. Main thread only.
class SourceDropHover : public QObject {
    Q_OBJECT
public:
    SourceDropHover(QWidget* panel, std::function<void()> onHover);

    // A drag of local files that did not start in this application: no
    // widget of ours is its source and it carries no internal type.
    static bool isOutsideFileDrag(const QMimeData* data, const QObject* source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    void entered(const QDropEvent& event);
    void left();

    QWidget* panel_;
    std::function<void()> onHover_;
    bool inside_ = false;
    // A leave whose matching enter into another widget of the panel may
    // still come in the same delivery; settled on the next pass of the loop.
    bool leaving_ = false;
};
