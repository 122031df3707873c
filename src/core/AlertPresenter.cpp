/*
 * Keeps one process-wide presenter pointer, null until install sets it, and routes the free alert
 * functions through it, so that callers need no null test of their own.
 */
#include "core/AlertPresenter.h"

namespace {

AlertPresenter*& installedPresenter()
{
    // Not owned: replacing the pointer deletes nothing.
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

AlertAnswer presentAlert(const Alert& alert)
{
    if (AlertPresenter* presenter = AlertPresenter::installed())
        return presenter->runModal(alert);
    return { -1, alert.checkBox && alert.checkBox->isChecked };
}

int runAlert(const Alert& alert)
{
    return presentAlert(alert).button;
}

void dismissAlerts(Alert::About about)
{
    if (AlertPresenter* presenter = AlertPresenter::installed())
        presenter->dismiss(about);
}
