#include "core/AlertPresenter.h"

namespace {

AlertPresenter*& installedPresenter()
{
    static AlertPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

AlertPresenter* AlertPresenter::installed()
{
    return installedPresenter();
}

void AlertPresenter::install(AlertPresenter* presenter)
{
    installedPresenter() = presenter;
}

int runAlert(const Alert& alert)
{
    AlertPresenter* presenter = AlertPresenter::installed();
    return presenter ? presenter->runModal(alert) : -1;
}
