/*
 * The setters share one pattern: the value is stored first and its own signal follows, so a slot
 * already reads the new state.
 */
#include "app/window/RunState.h"

#include "core/SetIfChanged.h"

void RunState::setIsEvolving(bool evolving)
{
    if (setIfChanged(isEvolving_, evolving))
        emit isEvolvingChanged();
}

void RunState::setIsApplyingDocument(bool applying)
{
    if (setIfChanged(isApplyingDocument_, applying))
        emit isApplyingDocumentChanged();
}

void RunState::setNoteRenderToken(const QUuid& token)
{
    if (setIfChanged(noteRenderToken_, token))
        emit noteRenderTokenChanged();
}
