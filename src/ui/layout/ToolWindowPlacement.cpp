/*
 * Chooses where a tool window appears and keeps it on its screen while it is shown. place()
 * installs an event filter on the window and, if it is hidden, moves it to the remembered position
 * or centres it. The filter then records the position on hide and passes resizes to
 * keepOnScreen(). One window is followed at a time, but the remembered position is kept when
 * another takes its place.
 */
#include "ui/layout/ToolWindowPlacement.h"

#include "app/layout/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

namespace {

std::vector<QRect> availableAreas()
{
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
    return areas;
}

// The size of the window's frame with its decorations; before the window
// manager framed it, the decorations are guessed from the main window's.
QSize frameSize(const QWidget& window, const QWidget* mainWindow)
{
    const auto decorations = [](const QWidget& framed) {
        const QRect outer = framed.frameGeometry();
        const QRect inner = framed.geometry();
        // QRect's right and bottom are the last pixels inside, on both rectangles, so their
        // differences are the true border widths.
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom());
    };
    QMargins around = decorations(window);
    if (around.isNull() && mainWindow)
        around = decorations(*mainWindow);
    return window.size().grownBy(around);
}

} // namespace

ToolWindowPlacement::ToolWindowPlacement(QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , mainWindow_(mainWindow)
{
}

QWidget* ToolWindowPlacement::anchor() const
{
    if (mainWindow_)
        return mainWindow_;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

void ToolWindowPlacement::place(QWidget& window)
{
    if (followed_ != &window) {
        if (followed_)
            followed_->removeEventFilter(this);
        followed_ = &window;
        window.installEventFilter(this);
    }
    // A window already on show is followed but not moved.
    if (window.isVisible())
        return;
    // The size the window will show at.
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();

    const std::vector<QRect> areas = availableAreas();
    if (areas.empty())
        return;
    const QSize frame = frameSize(window, anchor());
    if (remembered_) {
        const QRect left(*remembered_, frame);
        // No area is found when the remembered place lies on none of the present screens; the
        // window is then centred as if for the first time.
        if (const std::optional<size_t> area = WindowPlacement::areaOf(left, areas)) {
            window.move(WindowPlacement::keptInside(left, areas[*area]).topLeft());
            return;
        }
    }
    const QWidget* mainWindow = anchor();
    const QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : areas.front();
    window.move(WindowPlacement::centredIn(frame, area).topLeft());
}

void ToolWindowPlacement::keepOnScreen(QWidget& window, QSize grownBy)
{
    const std::vector<QRect> areas = availableAreas();
    // Half the growth on each side.
    const QRect frame = window.frameGeometry().translated(-grownBy.width() / 2, -grownBy.height() / 2);
    const std::optional<size_t> area = WindowPlacement::areaOf(frame, areas);
    if (!area)
        return;
    const QRect inside = WindowPlacement::keptInside(frame, areas[*area]);
    // Compared with the real frame, not the shifted one, so that a window already in place gets no
    // needless move.
    if (inside.topLeft() != window.frameGeometry().topLeft())
        window.move(inside.topLeft());
}

bool ToolWindowPlacement::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == followed_) {
        QWidget& window = *followed_;
        switch (event->type()) {
        case QEvent::Hide:
            // A spontaneous hide comes from the window system, not from the program, and leaves
            // the remembered position alone.
            if (!event->spontaneous())
                remembered_ = window.pos();
            break;
        case QEvent::Resize:
            if (window.isVisible()) {
                // A size the program sets keeps the window's centre; one the
                // user drags keeps the edges they did not drag.
                const auto& resize = static_cast<const QResizeEvent&>(*event);
                const bool keepsCentre = !event->spontaneous() && resize.oldSize().isValid();
                // The default QSize is -1 by -1, which the halving in keepOnScreen() turns into no
                // shift, as 1 / 2 is 0. Growth of 100 by 40 shifts the window 50 left and 20 up.
                keepOnScreen(window, keepsCentre ? resize.size() - resize.oldSize() : QSize());
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
