#pragma once

// A real main window over the application's real shared objects, with a
// preview output that plays nothing, a private Desktop and preferences, no
// plug-ins, and a counted quit instead of the application's.

#include "app/commands/CommandRegistry.h"
#include "app/layout/PanelLayout.h"
#include "app/project/ProjectController.h"
#include "app/services/AppUpdater.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/ThemeColors.h"
#include "core/PreferenceStore.h"
#include "support/SilentMainState.h"
#include "ui/main/MainWindow.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <memory>

class MainWindowFixture : public ::testing::Test {
protected:
    ScopedPreferenceStore preferences;
    QTemporaryDir temporary;
    PanelLayout layout;
    ProjectController controller;
    CommandRegistry commands;
    CreatureSettings creatureSettings;
    ThemeColors colors { PreferenceStore::shared() };
    AppUpdater updater;
    int quits = 0;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        makeWindow(quietOptions());
    }

    // Silent, on the private Desktop, without plug-ins, no timed checks, the
    // quit counted; a fixture may add to them before making the window.
    MainWindow::Options quietOptions()
    {
        return {
            .adjustState =
                [this](MainState::Setup& setup) {
                    setup.previewOutput = std::make_unique<SilentPreviewOutput>();
                    setup.desktopFolder = temporary.path();
                    setup.effectDescriptors = [] { return std::vector<PluginDescriptor> {}; };
                    setup.intervals = { std::chrono::hours(1), std::chrono::hours(1) };
                },
            .quitApplication = [this] { ++quits; },
        };
    }

    void makeWindow(MainWindow::Options options)
    {
        window = std::make_unique<MainWindow>(
            MainWindow::Shared { layout, controller, commands, creatureSettings, colors, updater },
            std::move(options));
    }

    void TearDown() override { window.reset(); }

    MainState& state() const { return window->state(); }
};
