#pragma once

// A real main window for gallery pages, with the shared objects it needs, all
// owned by the holder: a preview output that plays nothing, no plug-ins.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "gallery/GalleryPage.h"
#include "support/SilentMainState.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainWindow.h"

#include <QAction>
#include <QWidget>

#include <functional>

// A main window with the shared objects it needs, all owned by the page.
class WindowHolder final : public QWidget {
public:
    // `adjust` changes the state's setup further (the picker's descriptors).
    explicit WindowHolder(GalleryContext& context, std::function<void(MainState::Setup&)> adjust = {})
        : colors_(context.colors)
        , window(new MainWindow({ layout, controller, commands, creatureSettings, colors_, updater },
              { .adjustState =
                      [adjust = std::move(adjust)](MainState::Setup& setup) {
                          setup.previewOutput = std::make_unique<SilentPreviewOutput>();
                          setup.desktopFolder = QStringLiteral("/home/ada/Desktop");
                          setup.effectDescriptors = [] { return std::vector<PluginDescriptor> {}; };
                          setup.intervals = { std::chrono::hours(1), std::chrono::hours(1) };
                          if (adjust)
                              adjust(setup);
                      } },
              this))
    {
        window->setWindowFlags(Qt::Widget);
        // The application enables Settings once its Settings window is wired;
        // the pages show the window as the user sees it.
        window->menus().settingsAction()->setEnabled(true);
    }

    PanelLayout layout;
    ProjectController controller;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    ThemeColors& colors_;
    AppUpdater updater;
    MainWindow* window;
};

