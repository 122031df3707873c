/*
 * Holds the shared tempo and emits bpmChanged only when it differs.
 */
#include "core/Tempo.h"

#include "core/SetIfChanged.h"

Tempo& Tempo::shared()
{
    static Tempo* instance = new Tempo;
    return *instance;
}

void Tempo::setBpm(double bpm)
{
    if (setIfChanged(bpm_, bpm))
        emit bpmChanged(bpm_);
}
