#include "ui/main/TidewhelkApp.h"

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/main/PluginCrashRecovery.h"
#include "app/project/AppDelegate.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/services/ExitDeadline.h"
#include "app/services/FileDialogs.h"
#include "app/services/Guarded.h"
#include "app/services/MessageBoxAlertPresenter.h"
#include "app/services/RelaunchRequest.h"
#include "app/services/RevealService.h"
#include "app/services/SingleInstance.h"
#include "app/services/TerminationSignals.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "catalogue/PluginCatalogue.h"
#include "catalogue/PluginRegistry.h"
#include "core/PluginWork.h"
#include "core/PreferenceStore.h"
#include "hosting/VST3BackendMaker.h"
#include "hosting/audiounit/AUPluginBackend.h"
#include "hosting/audiounit/AudioUnitBackendMaker.h"
#include "hosting/editor/LostDisplay.h"
#include "hosting/editor/QtEditorWindowPresenter.h"
#include "ui/help/LearnWindowController.h"
#include "ui/main/AppIdentity.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/SettingsWindowController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

// The shared objects of the application, made on start and kept to its end.
struct SharedObjects {
    PanelLayout layout;
    ProjectController projectController;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    ThemeColors colors { PreferenceStore::shared() };
    AppUpdater updater;
};

// The services every window uses, installed while they live.
struct Services {
    MessageBoxAlertPresenter alerts;
    SystemFileDialogs fileDialogs;
    SystemRevealService fileManager;
    QtEditorWindowPresenter editorWindows;

    explicit Services(const PanelLayout& layout)
        : editorWindows([&layout] {
            const QString leftColumn = QStringLiteral("leftColumn");
            return layout.isColumnVisible(leftColumn) ? layout.size(leftColumn) : 0.0;
        })
    {
        AlertPresenter::install(&alerts);
        FileDialogs::install(&fileDialogs);
        RevealService::install(&fileManager);
        EditorWindowPresenter::install(&editorWindows);
    }
    ~Services()
    {
        EditorWindowPresenter::install(nullptr);
        RevealService::install(nullptr);
        FileDialogs::install(nullptr);
        AlertPresenter::install(nullptr);
    }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
};

// The plug-in records a running scan has not written yet. A scan still
// running is left: its helpers die with the process, and what it has not
// checked stays unchecked.
void savePluginRecords()
{
    PluginRegistry& registry = PluginRegistry::shared();
    if (registry.hasUnsavedChanges())
        registry.save();
}

// The end of every quit, once the main window has closed: the user's work is
// kept by now (the document saved or discarded, the slots shut down, the
// window's frame stored), so the plug-in records are written, and the process
// ends within the quit's deadline, counted from the user's last answer
// (`leavingSince`), whatever a plug-in's thread is doing.
void endApplication(RelaunchRequest& relaunch, std::optional<std::chrono::steady_clock::time_point> leavingSince)
{
    savePluginRecords();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // A save the user waited for may have taken most of the bound: the
    // settings' flush below still gets a moment.
    ExitDeadline::arm(std::max(leavingSince.value_or(now) + ExitDeadline::quitLimit, now + ExitDeadline::quitLimit / 4),
        [&relaunch] { relaunch.launchIfPending(); });
    // Within the deadline: a save that outlasts it is cut, which leaves the
    // file as it was before that save.
    PreferenceStore::shared().flush();
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// A signal to end (a logout, a closed terminal, Ctrl+C, `kill`): the process
// ends as a confirmed quit does, within the same bound, but asks nothing, as
// nobody may be there to answer, and so saves nothing. A question standing
// now closes unanswered, which keeps what it asked about as it is on disk;
// the slots shut down as the loop ends. Whatever plug-in work still runs is
// given up, not a crash. The status tells the signal, as a shell expects.
void endOnSignal(int signal)
{
    PluginWork::stopRecording();
    savePluginRecords();
    const int status = 128 + signal;
    ExitDeadline::arm(std::chrono::steady_clock::now() + ExitDeadline::quitLimit, {}, status);
    QCoreApplication::exit(status);
}

} // namespace

int runTidewhelkApp(int argc, char* argv[], RelaunchRequest& relaunch)
{
    QApplication application(argc, argv);
    AppIdentity::apply();
    // From here on an end asked for from outside, or a display that goes
    // away, ends the process in order.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, endOnSignal);
    runBeforeEndOnLostDisplay([] { PluginWork::stopRecording(); });

    const QList<QUrl> arguments = AppDelegate::argumentURLs(QApplication::arguments(), QDir::currentPath());
    const QString socketPath = SingleInstance::defaultSocketPath();
    SingleInstance instance(socketPath);
    QStringList paths;
    for (const QUrl& url : arguments)
        paths.append(url.toLocalFile());
    if (instance.handOver(paths))
        return 0;
    if (socketPath.isEmpty())
        qWarning("Tidewhelk found no folder of this user's alone for the socket of later launches; each launch "
                 "opens a window of its own");
    else if (!instance.listen())
        qWarning("Tidewhelk could not listen for documents from later launches at %s", qPrintable(socketPath));

    // What the last run left behind when a plug-in took it down is read before
    // this run records its own plug-in work.
    const PluginWork::LeftBehind crashRecords = PluginWork::takeLeftBehind(PluginWork::defaultFolder());
    PluginWork::startRecording(PluginWork::defaultFolder());
    // Whatever plug-in work still runs from here on is given up, not a crash.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { PluginWork::stopRecording(); });

    // Hosted plug-ins load only when the checked registry vouches for them.
    installHostedPluginCheck();
    registerAudioUnitBackendMaker();
    registerVST3BackendMaker();
    // Backends released while the application ends let their instances go at once.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { AUPluginBackend::setTerminating(true); });
    registerThemeFonts();
    ThemePalette::applyDarkScheme();
    SharedObjects shared;
    Services services(shared.layout);

    // When the user last agreed to leave.
    std::optional<std::chrono::steady_clock::time_point> leavingSince;
    MainWindow window({ shared.layout, shared.projectController, shared.commands,
                          shared.creatureSettings, shared.colors, shared.updater },
        MainWindow::Options { .quitApplication = [&relaunch, &leavingSince] { endApplication(relaunch, leavingSince); } });
    services.editorWindows.setMainWindow(&window);
    // The restart goes the one quit road: the main window's close, which asks
    // about unsaved changes first.
    relaunch.setQuit([&window] { return window.close(); });
    SettingsWindowController settings(shared.colors, &window,
        { .creatures = &shared.creatureSettings, .relaunch = &relaunch });
    // Settings… opens from any of our windows, as the output bar's button does.
    window.menus().settingsAction()->setShortcutContext(Qt::ApplicationShortcut);
    shared.commands.add(CommandID::settings, guardedBy(settings, &SettingsWindowController::showSettings));
    LearnWindowController learn(shared.colors);
    learn.registerCommand(shared.commands);
    // A process that is leaving takes no documents: a later launch starts a
    // window of its own.
    QObject::connect(&shared.projectController, &ProjectController::leaveConfirmedChanged, &instance,
        [&instance, &leavingSince](bool leaving) {
            leavingSince = leaving ? std::optional(std::chrono::steady_clock::now()) : std::nullopt;
            if (leaving)
                instance.stopListening();
        });
    QObject::connect(&instance, &SingleInstance::documentsReceived, &window, [&window, &shared](const QStringList& handed) {
        QList<QUrl> urls;
        for (const QString& path : handed)
            urls.append(QUrl::fromLocalFile(path));
        window.bringToFront();
        AppDelegate::openURLs(shared.projectController, urls);
    });
    recordDocumentInUse(shared.projectController);
    // Before any document opens: it refuses the plug-ins that were at work.
    const std::optional<Alert> crashNotice = recoverFromPluginCrash(crashRecords, PluginRegistry::shared());
    AppDelegate::openURLs(shared.projectController, arguments);
    window.show();
    if (crashNotice)
        QTimer::singleShot(0, &window, [notice = *crashNotice] { presentAlert(notice); });
    const int status = QApplication::exec();
    relaunch.setQuit({});
    // However the loop ended, the settings changed meanwhile reach the file.
    PreferenceStore::shared().flush();
    return status;
}
