#include "chain/PluginRenderJob.h"

void PluginRenderJob::prepareToRender(double)
{
}
