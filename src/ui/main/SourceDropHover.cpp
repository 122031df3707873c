/*
 * Filters the events of the panel and its widgets and reduces the drag events to one state,
 * inside_. The first enter sets it and may call onHover_; a leave or a drop clears it one event
 * loop pass later, unless another enter comes first.
 */
#include "ui/main/SourceDropHover.h"

#include "app/export/InternalDrag.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <algorithm>

SourceDropHover::SourceDropHover(QWidget* panel, std::function<void()> onHover)
    : QObject(panel)
    , panel_(panel)
    , onHover_(std::move(onHover))
{
    // Qt sends drag events to a widget only if it accepts drops.
    panel->setAcceptDrops(true);
    watch(panel);
}

bool SourceDropHover::isOutsideFileDrag(const QMimeData* data, const QObject* source)
{
    if (!data || source || data->hasFormat(InternalDrag::mimeType))
        return false;
    // One local file among the URLs is enough; web links alone do not count.
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void SourceDropHover::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children()) {
        if (child->isWidgetType())
            watch(child);
    }
}

bool SourceDropHover::eventFilter(QObject* watched, QEvent* event)
{
    const bool isPanel = watched == panel_;
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Later children of this widget are caught by the filter that watch installs on it here.
        if (child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        entered(*enter);
        if (isPanel) {
            // Entering is allowed only so that the panel hears the drag leave.
            enter->setDropAction(Qt::IgnoreAction);
            enter->accept();
            return true;
        }
        break;
    }
    case QEvent::DragMove:
        if (isPanel) {
            static_cast<QDragMoveEvent*>(event)->ignore();
            return true;
        }
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        left();
        if (isPanel)
            return true;
        break;
    default:
        break;
    }
    return false;
}

void SourceDropHover::entered(const QDropEvent& event)
{
    leaving_ = false;
    if (inside_)
        return;
    // Set for any kind of drag, so each entry is judged once.
    inside_ = true;
    if (isOutsideFileDrag(event.mimeData(), event.source()) && onHover_)
        onHover_();
}

void SourceDropHover::left()
{
    leaving_ = true;
    // Going from widget A to B, the leave of A sets leaving_, the enter of B clears it, and the
    // timer then finds nothing to do, so inside_ stays true.
    QTimer::singleShot(0, this, [this] {
        if (leaving_) {
            leaving_ = false;
            inside_ = false;
        }
    });
}
