#pragma once

#include "catalogue/PluginRegistry.h"

#include <QWidget>

class PluginManagerModel;
class PluginManagerTable;
class QLabel;
class ThemeButton;
class ThemeColors;

// The registry the Plugin Manager shows and how its buttons scan: the shared
// registry and the installed plug-ins when left as they are.
struct PluginManagerSource {
    PluginRegistry* registry = nullptr;
    ScanSetup scanSetup = {};
};

// The Settings window's "Plugin Manager" tab: the table of every registry
// record, under it the scan button, "Rescan Broken" while a record is broken
// and the count of records, then a note on what switching off does. Follows
// the registry as it changes, a scan started elsewhere too. A scan started
// here goes on when the window closes. Main thread only.
class PluginManagerView : public QWidget {
    Q_OBJECT
public:
    PluginManagerView(const ThemeColors& colors, PluginManagerSource source = {}, QWidget* parent = nullptr);

    PluginManagerModel& model() const { return *model_; }
    PluginManagerTable* table() const { return table_; }
    ThemeButton* scanButton() const { return scanButton_; }
    ThemeButton* rescanBrokenButton() const { return rescanBrokenButton_; }
    QLabel* summary() const { return summary_; }

    static QString footerText();
    static QString rescanBrokenHelp();

private:
    void refreshControls();

    PluginManagerModel* model_;
    PluginManagerTable* table_;
    ThemeButton* scanButton_;
    ThemeButton* rescanBrokenButton_;
    QLabel* summary_;
};
