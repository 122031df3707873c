#pragma once

#include <QWidget>

class SettingsPicker;
class SettingsModel;
class SlotCheckbox;
class ThemeColors;

// The Export tab: file format, sample format, normalising, where the render
// number goes, the folders exports make and automatic export. Every control
// shows and stores one setting of the view. Main thread only.
class ExportSettingsPage : public QWidget {
    Q_OBJECT
public:
    ExportSettingsPage(SettingsModel& view, const ThemeColors& colors, QWidget* parent = nullptr);

    SettingsPicker* formatPicker() const { return formatPicker_; }
    SettingsPicker* bitDepthPicker() const { return bitDepthPicker_; }
    SettingsPicker* numberingPicker() const { return numberingPicker_; }
    // "normalizeRenders", "exportWithSourceName", "exportSubfolders", "autoExport".
    SlotCheckbox* toggle(const char* key) const;

private:
    SettingsPicker* formatPicker_ = nullptr;
    SettingsPicker* bitDepthPicker_ = nullptr;
    SettingsPicker* numberingPicker_ = nullptr;
};
