/*
 * Asks once whether to scan the plugins and turns a yes into a running task. The checks that can
 * end the offer come before the flag is stored, and the question comes after it. The caller
 * receives the task and decides what to do with it.
 */
#include "app/settings/FirstPluginScanOffer.h"

#include "app/services/AppUpdater.h"
#include "core/PreferenceStore.h"

std::optional<QCoro::Task<>> offerFirstPluginScan(PreferenceStore& store, FirstPluginScan scan)
{
    if (qEnvironmentVariableIsSet(AppUpdater::testEnvironmentVariable))
        return std::nullopt;
    const std::optional<nlohmann::json> offered = store.value(pluginScanOfferedKey);
    // The type test must come first, since get<bool>() throws on JSON of another type.
    if (offered && offered->is_boolean() && offered->get<bool>())
        return std::nullopt;
    store.setValue(pluginScanOfferedKey, true);
    if (runAlert(firstScanOfferAlert()) != 0)
        return std::nullopt;
    scan.progress.show();
    // The setup moves into the task's own parameter and the other two go as pointers, so the
    // coroutine does not refer to `scan`, which ends with this call.
    return firstScanTask(&scan.registry, std::move(scan.setup), &scan.progress);
}

QCoro::Task<> firstScanTask(PluginRegistry* registry, ScanSetup setup, ScanProgressPresenter* progress)
{
    co_await registry->scan(std::move(setup));
    progress->close();
}

Alert firstScanOfferAlert()
{
    Alert alert(Alert::Style::informational, QStringLiteral("Scan your plugins?"),
        QStringLiteral("Tidewhelk can look at all the plugins you have installed, to tell instruments from effects "
                       "and to find the ones that do not work. Only plugins that have been scanned are listed when "
                       "you add an effect or an instrument.\n\nScanning opens and tries every plugin once, in the "
                       "background. With a few hundred plugins that takes several minutes, with thousands it can "
                       "take half an hour. You can also skip this and do it later: Settings > Plugin Manager."),
        { QStringLiteral("Scan Plugins"), QStringLiteral("Skip") });
    alert.escapeButton = 1;
    return alert;
}
