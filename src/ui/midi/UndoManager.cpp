/*
 * Keeps two stacks of steps and runs the top one on request. The mode set during that run decides
 * which stack takes the step the action registers.
 */
#include "ui/midi/UndoManager.h"

#include <utility>

UndoManager::UndoManager(QObject* parent)
    : QObject(parent)
{
}

void UndoManager::registerUndo(Action action)
{
    // Redoing also lands on the undo stack but, unlike a normal registration, keeps the remaining
    // redo steps.
    std::vector<Step>& target = mode_ == Mode::undoing ? redoSteps_ : undoSteps_;
    if (mode_ == Mode::normal)
        redoSteps_.clear();
    target.push_back({ std::move(action), QString() });
    lastRegistered_ = &target;
    emit changed();
}

void UndoManager::setActionName(const QString& name)
{
    if (!lastRegistered_ || lastRegistered_->empty())
        return;
    lastRegistered_->back().name = name;
    emit changed();
}

void UndoManager::undo()
{
    perform(undoSteps_, Mode::undoing);
}

void UndoManager::redo()
{
    perform(redoSteps_, Mode::redoing);
}

void UndoManager::perform(std::vector<Step>& from, Mode mode)
{
    // An action that calls undo() or redo() while it runs has no effect here.
    if (from.empty() || mode_ != Mode::normal)
        return;
    Step step = std::move(from.back());
    from.pop_back();
    mode_ = mode;
    step.action();
    mode_ = Mode::normal;
    emit changed();
}

void UndoManager::removeAllActions()
{
    undoSteps_.clear();
    redoSteps_.clear();
    lastRegistered_ = nullptr;
    emit changed();
}
