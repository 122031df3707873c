/*
 * Empty defaults, so a job overrides only the hooks it needs.
 */
#include "chain/PluginRenderJob.h"

void PluginRenderJob::prepareToRender(double)
{
}

void PluginRenderJob::abandon()
{
}
