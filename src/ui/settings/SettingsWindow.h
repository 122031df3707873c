#pragma once

#include "app/settings/SettingsModel.h"
#include "ui/settings/PluginManagerView.h"

#include <QWidget>

class AudioDevices;
class CreatureSettings;
class QStackedWidget;
class RelaunchRequest;
class SettingsTabBar;
class ThemeButton;
class ThemeColors;
class ThemeFonts;

// What the Audio, Appearance, Plugin Manager and Dev pages work on besides the
// colours. A missing device list or font set is the application's; without
// creature settings the creature button stays disabled, without a relaunch
// request "Restart Now" does nothing; the Plugin Manager shows the shared
// registry unless told otherwise.
struct SettingsNeighbours {
    AudioDevices* devices = nullptr;
    CreatureSettings* creatures = nullptr;
    ThemeFonts* fonts = nullptr;
    RelaunchRequest* relaunch = nullptr;
    PluginManagerSource plugins = {};
};

// The Settings window's content: the tab bar, the selected tab's page, and on
// every tab but the Plugin Manager a divider and the "Defaults" button, which
// asks before it puts the settings back. 470 × 540 points inside the window's
// padding, 780 × 540 on the Plugin Manager tab. Main thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(ThemeColors& colors, SettingsNeighbours neighbours = {}, QWidget* parent = nullptr);

    SettingsModel& view() { return *view_; }
    SettingsTabBar* tabBar() const { return tabBar_; }
    ThemeButton* defaultsButton() const { return defaultsButton_; }
    // The page widget of `tab`.
    QWidget* page(SettingsModel::Tab tab) const;

    static constexpr int padding = 20;
    static QSize contentSize(SettingsModel::Tab tab);

private:
    void showTab(SettingsModel::Tab tab);

    SettingsModel* view_;
    SettingsTabBar* tabBar_;
    QStackedWidget* pages_;
    QWidget* divider_;
    ThemeButton* defaultsButton_;
};
