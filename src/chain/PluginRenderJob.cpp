#include "chain/PluginRenderJob.h"

QCoro::Task<> PluginRenderJob::prepareToRender(double)
{
    co_return;
}
