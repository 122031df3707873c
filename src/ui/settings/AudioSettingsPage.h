#pragma once

#include "app/settings/SettingsModel.h"

#include <QAbstractListModel>
#include <QListView>
#include <QWidget>

class AudioDevices;
class QLabel;
class QSlider;
class SettingsValueText;

// The rows of the output device box, as SettingsModel::deviceRows gives them.
class DeviceRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { subtitleRole = Qt::UserRole + 1, selectedRole, dimmedRole };

    void setRows(std::vector<AudioDeviceSettings::DeviceRow> rows);
    const std::vector<AudioDeviceSettings::DeviceRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<AudioDeviceSettings::DeviceRow> rows_;
};

// The Audio tab: "Output device", a box of device rows (the system row, one
// per connected device, the missing device) 220 points high, the "Playing
// through" line, and the main volume on a slider in hundredths of a decibel.
// A click on a row stores the choice; the preview player follows the store.
// Follows the store and the device list; writes only on the user's acts.
// Main thread only.
class AudioSettingsPage : public QWidget {
    Q_OBJECT
public:
    AudioSettingsPage(SettingsModel& view, AudioDevices& devices, QWidget* parent = nullptr);

    QListView* deviceBox() const { return deviceBox_; }
    const DeviceRowsModel& rows() const { return rows_; }
    QLabel* playingThroughLine() const { return playingThrough_; }
    QSlider* volumeSlider() const { return volumeSlider_; }
    SettingsValueText* volumeText() const { return volumeText_; }

    // The device box's rectangle of a row, in the box's viewport.
    QRect rowRect(int row) const;

    static constexpr int boxHeight = 220;
    static constexpr double boxCornerRadius = 6;
    static constexpr int volumeSliderScale = 100; // steps per decibel

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshDevices();
    void refreshVolume();

    SettingsModel& view_;
    AudioDevices& devices_;
    DeviceRowsModel rows_;
    QListView* deviceBox_;
    QLabel* playingThrough_;
    QSlider* volumeSlider_;
    SettingsValueText* volumeText_;
};
