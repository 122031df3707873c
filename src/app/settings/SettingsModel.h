#pragma once

#include "app/settings/AppearanceSettings.h"
#include "app/settings/AudioDeviceSettings.h"
#include "app/settings/DeveloperSettings.h"
#include "core/AlertPresenter.h"
#include "core/AppSettings.h"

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

class PreferenceStore;
class ThemeFonts;

// The state behind the Settings window: its preference-backed settings, the
// selected tab and the Defaults confirmation. It keeps no preference of its own.
// Each setting shows the value in force: the stored value of its key when that
// value is of the setting's type (a flag only true or false, a number only a
// number: "5" is no number; a choice only one of its raw values), a number
// clamped to its reader's range, and the default otherwise, without touching
// what is stored. A setting is read again whenever the store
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
        // The range a number is shown in: the one its AppSettings reader
        // holds it to, so that the window shows the value in force.
        std::optional<AppSettings::Range> range = std::nullopt;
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

    // The pages' own rules over these settings.
    AudioDeviceSettings& audio() { return audio_; }
    const AudioDeviceSettings& audio() const { return audio_; }
    AppearanceSettings& appearance() { return appearance_; }
    const AppearanceSettings& appearance() const { return appearance_; }
    const DeveloperSettings& developer() const { return developer_; }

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
    std::map<std::string, nlohmann::json, std::less<>> shown_;
    Tab tab_ = Tab::general;
    bool confirmDefaults_ = false;
    AudioDeviceSettings audio_ { *this };
    AppearanceSettings appearance_ { *this };
    DeveloperSettings developer_;
};
