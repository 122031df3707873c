#pragma once

#include "audio/AudioOutputDevice.h"
#include "app/creatures/SeaBackground.h"
#include "core/AlertPresenter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AudioDevices;
class PreferenceStore;
class ThemeColors;
class ThemeFonts;

// The state behind the Settings window: its preference-backed settings, the
// selected tab and the Defaults confirmation. It keeps no preference of its own.
// Each setting shows the stored value of its key when that value is of the
// setting's type (a flag only true or false, a number only a number: "5" is no
// number; a choice only one of its raw values), and its default otherwise,
// without touching what is stored. A setting is read again whenever the store
// announces its key, whoever wrote it, and valueChanged is emitted only when
// the shown value changes. Writes happen only when the user acts (the set…
// functions). Reads and writes go to PreferenceStore::shared(), the store the
// AppSettings readers use. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // The pages, in the order of the tab bar.
    enum class Tab { general, audio, export_, appearance, plugins, dev };
    Q_ENUM(Tab)
    static constexpr std::array allTabs { Tab::general, Tab::audio, Tab::export_, Tab::appearance, Tab::plugins,
        Tab::dev };
    // The raw value, which is also the tab's label: "General" … "Plugin
    // Manager", "Dev".
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString& text);

    enum class Kind { flag, integer, real, text, choice };
    struct Setting {
        std::string key;
        Kind kind;
        nlohmann::json defaultValue;
        // The raw values of a choice, in picker order.
        std::vector<std::string> choices;
    };
    // Every preference-backed setting of the window, in order.
    static const std::vector<Setting>& settings();

    // `fonts` (the application's by default) must outlive the view.
    explicit SettingsModel(QObject* parent = nullptr);
    explicit SettingsModel(ThemeFonts& fonts, QObject* parent = nullptr);

    // Shown values, by preference key; the key must be one of settings().
    bool flag(std::string_view key) const;
    long long integer(std::string_view key) const;
    double real(std::string_view key) const;
    // A text, or a choice's raw value.
    QString text(std::string_view key) const;

    // The user's writes. Each stores its value under the key at once.
    void setFlag(const std::string& key, bool value);
    void setInteger(const std::string& key, long long value);
    void setReal(const std::string& key, double value);
    void setText(const std::string& key, const QString& value);

    // The General tab's sliders: each stores its value on the slider's grain
    // (whole seconds, tenths of a second, whole iterations), halves rounded
    // away from zero.
    void setMaxFileSecondsFromSlider(double seconds);
    void setTrimSilenceSecondsFromSlider(double seconds);
    void setMaxFeedbackIterationsFromSlider(double iterations);
    // Their value texts: "15 s", "0.3 s" (always one decimal, always a full
    // stop), "10".
    QString maxFileSecondsText() const;
    QString trimSilenceSecondsText() const;
    QString maxFeedbackIterationsText() const;

    // ---- Audio ----
    // One row of the device box.
    struct DeviceRow {
        enum class Kind { system, device, missing };
        Kind kind = Kind::system;
        QString title;
        QString subtitle; // empty: none
        bool selected = false;
        bool dimmed = false;
        AudioOutputDevice device; // a device row's device
        bool operator==(const DeviceRow&) const = default;
    };
    // The listed device whose uid is the stored one; none while no uid is
    // stored or no device has it.
    std::optional<AudioOutputDevice> storedDevice(const AudioDevices& devices) const;
    // The stored device, else the system's default.
    std::optional<AudioOutputDevice> shownDevice(const AudioDevices& devices) const;
    // The system row, one row per listed device, and the missing-device row
    // while a stored uid matches no device.
    std::vector<DeviceRow> deviceRows(const AudioDevices& devices) const;
    // "Playing through <name>: 48 kHz, 2 channels."; empty without a shown
    // device.
    QString playingThroughText(const AudioDevices& devices) const;
    // A click on a row: the system row clears the stored device, a device row
    // stores its uid and name (again when already chosen), the missing-device
    // row does nothing.
    void chooseRow(const DeviceRow& row);
    void useSystemDevice();
    void chooseDevice(const AudioOutputDevice& device);
    // "48 kHz" for a whole number of kilohertz, else one decimal: "44.1 kHz".
    static QString sampleRateText(double hertz);
    // "-∞" at −60 dB or below, else two decimals: "-6.00 dB".
    QString mainVolumeText() const;
    // The slider stores its value as it is, unrounded.
    void setMainVolume(double decibels);

    // ---- Appearance ----
    // "Off" below 0.005, else whole percent: "75%".
    QString waveformOpacityText() const;
    QString habitatBoundaryText() const;
    QString maxCreaturesText() const;
    void setWaveformOpacity(double opacity);
    // Stored on the slider's grain: hundredths, and tens of creatures within
    // 10…1000.
    void setHabitatBoundaryFromSlider(double boundary);
    void setMaxCreaturesFromSlider(double count);
    // One item of the GUI colour preset picker.
    struct PresetItem {
        QString label;
        QString tag;
        bool enabled = true;
        bool operator==(const PresetItem&) const = default;
    };
    // Every built-in preset, then "(custom)", disabled, while the colours are
    // random.
    static std::vector<PresetItem> presetItems(const ThemeColors& colors);
    static const QString customPresetLabel;

    // ---- Developer ----
    // The family the next start uses: the stored one while the developer tab
    // is visible and the family is still among the resources' families, else
    // "Figtree".
    QString nextStartFontFamily() const;
    // The family this run uses.
    const QString& fontFamilyInUse() const;
    const QStringList& fontFamilies() const;
    // "Now showing: <family in use>".
    QString nowShowingText() const;
    // A restart would show another family: "Now showing" turns blue and
    // "Restart Now" is enabled.
    bool restartChangesFont() const;
    // Sets one field of the sea background: nothing is published or stored
    // when the field already has the value; otherwise the theme publishes it
    // and it is stored as JSON under "seaBackground".
    static void updateSeaBackground(ThemeColors& colors, double SeaBackground::*field, double value);
    static void updateSeaBackground(ThemeColors& colors, bool SeaBackground::*field, bool value);
    // The default-blue toggle: the theme publishes it and it is stored under
    // "usesDefaultBlue".
    static void setUsesDefaultBlue(ThemeColors& colors, bool uses);
    // A sea slider's text: the value in hundredths, "62".
    static QString seaValueText(double value);
    // The direction, cut to whole degrees: "137°".
    static QString directionText(double degrees);
    // The direction slider's grain: multiples of 5 within 0…360.
    static double directionFromSlider(double degrees);
    // Replaces the clipboard's content with the colour report as plain text.
    static void copyColors(const ThemeColors& colors);

    Tab tab() const { return tab_; }
    void selectTab(Tab tab);
    // Every tab but Dev, and Dev too while "devTabVisible" is on.
    QList<Tab> visibleTabs() const;
    bool devTabVisible() const { return flag("devTabVisible"); }

    // True only while the Defaults confirmation is up.
    bool confirmDefaults() const { return confirmDefaults_; }
    // Asks through the alert service whether to put every setting back to its
    // default, and does so on "Defaults". Cancel, Escape or no answer change
    // nothing.
    void askDefaults();
    // Removes the reset keys and resets the theme colours (AppSettings).
    void resetToDefaults();

    // The confirmation askDefaults shows: "Defaults" (0) or "Cancel" (1).
    static Alert defaultsAlert();
    static const QString defaultsQuestion;
    static const QString defaultsHelp;

signals:
    void valueChanged(const QString& key);
    void tabChanged(SettingsModel::Tab tab);
    void visibleTabsChanged();
    void confirmDefaultsChanged(bool confirmDefaults);

private:
    const nlohmann::json& shown(std::string_view key, Kind kind) const;
    void refresh(const QString& key);
    // Leaves the Dev page for General when the Dev tab goes away under it.
    void leaveDevTabWhenHidden();
    void setConfirmDefaults(bool confirm);

    PreferenceStore& store_;
    ThemeFonts& fonts_;
    std::map<std::string, nlohmann::json, std::less<>> shown_;
    Tab tab_ = Tab::general;
    bool confirmDefaults_ = false;
};
