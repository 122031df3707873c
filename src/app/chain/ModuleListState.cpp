/*
 * Turns movements of a row's handle into a drag that previews a new order, and writes that order
 * to the store when the handle is released. handleDrag works on a copy of drag_, begins it on the
 * first movement and hands it to setDrag, which signals only real changes. While a drag is held,
 * an application-wide event filter waits for Escape; a cancelled drag stays in drag_ until
 * endDrag, so further movement of the handle does not start a new one. setRowLayout has to come
 * first, as handleDrag ignores movements without a layout.
 */
#include "app/chain/ModuleListState.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <QRectF>

#include <utility>
#include <vector>

ModuleListState::ModuleListState(ModuleStore& store, QObject* parent)
    : QObject(parent)
    , store_(store)
{
}

ModuleListState::~ModuleListState()
{
    removeEscapeFilter();
}

void ModuleListState::setRowLayout(const RowLayout& layout)
{
    rowLayout_ = layout;
}

ModuleStore::Slots ModuleListState::displayedPlugins() const
{
    return ::displayedPlugins(store_.plugins(), drag_);
}

void ModuleListState::handleDrag(const QUuid& slotID, QPointF location)
{
    if (!rowLayout_)
        return;
    std::optional<PluginDrag> drag = drag_;
    if (!drag || drag->id != slotID) {
        const ModuleStore::Slots& chain = store_.plugins();
        std::vector<QRectF> frames;
        frames.reserve(chain.size());
        // With rows 40 high, the third one (index 2) spans y = 80 to 120.
        for (size_t index = 0; index < chain.size(); ++index)
            frames.emplace_back(rowLayout_->left, rowLayout_->rowHeight * static_cast<double>(index),
                rowLayout_->width, rowLayout_->rowHeight);
        drag = PluginDrag::begin(chain, slotID, frames);
        if (!drag)
            return;
        installEscapeFilter();
    }
    drag->moveTo(location, rowLayout_->left + rowLayout_->width);
    setDrag(std::move(drag));
}

void ModuleListState::endDrag()
{
    // Emptied before moveSlot, so displayedPlugins read during the move gives the chain itself,
    // not the preview applied on top of it.
    const std::optional<PluginDrag> ended = std::exchange(drag_, std::nullopt);
    removeEscapeFilter();
    if (ended && ended->previewsMove())
        // The chain now has the order the preview showed.
        store_.moveSlot(ended->id, ended->hoverIndex);
    if (ended)
        emit dragChanged();
}

void ModuleListState::setDrag(std::optional<PluginDrag> drag)
{
    if (drag == drag_)
        return;
    drag_ = std::move(drag);
    emit dragChanged();
}

void ModuleListState::installEscapeFilter()
{
    // A drag of another slot can begin while the filter is still in place; removing it first keeps
    // one installation.
    removeEscapeFilter();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        isEscapeFilterInstalled_ = true;
    }
}

void ModuleListState::removeEscapeFilter()
{
    if (!isEscapeFilterInstalled_)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
    isEscapeFilterInstalled_ = false;
}

bool ModuleListState::eventFilter(QObject* watched, QEvent* event)
{
    const bool isEscape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (!isEscape || !drag_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken as the drag's key, so no shortcut acts on it; the press follows.
        event->accept();
        return true;
    }
    // Repeated presses find the drag already cancelled and are swallowed without another signal.
    if (!drag_->isCancelled) {
        std::optional<PluginDrag> cancelled = drag_;
        cancelled->isCancelled = true;
        setDrag(std::move(cancelled));
    }
    return true;
}
