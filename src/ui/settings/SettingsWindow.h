#pragma once

#include "app/SettingsView.h"
#include "ui/settings/PluginManagerView.h"

#include <QWidget>

class QStackedWidget;
class SettingsTabBar;
class ThemeButton;
class ThemeColors;

// The Settings window's content: the tab bar, the selected tab's page, and on
// every tab but the Plugin Manager a divider and the "Defaults" button, which
// asks before it puts the settings back. 470 × 540 points inside the window's
// padding, 780 × 540 on the Plugin Manager tab. Pages not built yet are
// empty. Main thread only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(const ThemeColors& colors, QWidget* parent = nullptr, PluginManagerSource plugins = {});

    SettingsView& view() { return *view_; }
    SettingsTabBar* tabBar() const { return tabBar_; }
    ThemeButton* defaultsButton() const { return defaultsButton_; }
    // The page widget of `tab`.
    QWidget* page(SettingsView::Tab tab) const;

    static constexpr int padding = 20;
    static QSize contentSize(SettingsView::Tab tab);

private:
    void showTab(SettingsView::Tab tab);

    SettingsView* view_;
    SettingsTabBar* tabBar_;
    QStackedWidget* pages_;
    QWidget* divider_;
    ThemeButton* defaultsButton_;
};
