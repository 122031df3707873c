#include "chain/NoteRenderJob.h"

QCoro::Task<> NoteRenderJob::prepareToRender(double, double)
{
    co_return;
}
