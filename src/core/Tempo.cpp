#include "core/Tempo.h"

Tempo& Tempo::shared()
{
    static Tempo* instance = new Tempo;
    return *instance;
}

void Tempo::setBpm(double bpm)
{
    if (bpm == bpm_)
        return;
    bpm_ = bpm;
    emit bpmChanged(bpm_);
}
