/*
 * Keeps one shown value for each row of the settings table, in step with the preference store. The
 * constructor fills shown_ from the store, and the readers look only there. The set functions
 * write only to the store; the new value comes back through the store's valueChanged signal to
 * refresh, which checks it with shownValue and emits when the shown value differs. The tab state
 * hangs on the same path, because the "devTabVisible" setting decides whether the Dev page can be
 * selected.
 */
#include "app/settings/SettingsModel.h"

#include "app/theme/ChosenColor.h"
#include "app/theme/ThemeFonts.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

// Copies the characters of each raw value into strings the table owns, in the order of the array,
// which becomes the picker order.
template <typename Enum, size_t N>
std::vector<std::string> rawValues(const std::array<Enum, N>& cases)
{
    std::vector<std::string> values;
    for (Enum value : cases) {
        const auto raw = rawValue(value);
        values.emplace_back(raw.begin(), raw.end());
    }
    return values;
}

std::vector<std::string> chosenColorRawValues()
{
    std::vector<std::string> values;
    for (ChosenColor color : allChosenColors)
        values.push_back(rawValue(color).toStdString());
    return values;
}

// The value of `stored` that `setting` shows: the stored one, clamped to the
// setting's range, when it is of the setting's type, else the default.
nlohmann::json shownValue(const SettingsModel::Setting& setting, const std::optional<nlohmann::json>& stored)
{
    if (!stored)
        return setting.defaultValue;
    // A value of the wrong type breaks out of the switch and ends at the default, so the text "5"
    // under an integer key shows the default and not 5.
    switch (setting.kind) {
    case SettingsModel::Kind::flag:
        if (stored->is_boolean())
            return *stored;
        break;
    case SettingsModel::Kind::integer:
        if (const std::optional<long long> whole = AppSettings::exactInteger(*stored)) {
            // The range has real bounds, so they are rounded to whole numbers first and the result
            // stays an integer in the JSON value.
            if (setting.range)
                return std::clamp(*whole, std::llround(setting.range->lower), std::llround(setting.range->upper));
            return *whole;
        }
        break;
    case SettingsModel::Kind::real:
        // A stored whole number counts as a real too and is shown as a double. NaN has to be kept
        // out here, since std::clamp would hand it back unchanged.
        if (stored->is_number() && std::isfinite(stored->get<double>())) {
            if (setting.range)
                return std::clamp(stored->get<double>(), setting.range->lower, setting.range->upper);
            return stored->get<double>();
        }
        break;
    case SettingsModel::Kind::text:
        if (stored->is_string())
            return *stored;
        break;
    case SettingsModel::Kind::choice:
        // A raw value that is not in the list gives the default, so a picker is not asked to show
        // a choice it does not have.
        if (stored->is_string() && std::ranges::find(setting.choices, stored->get<std::string>()) != setting.choices.end())
            return *stored;
        break;
    }
    return setting.defaultValue;
}

// Precondition: the key is in the table. refresh meets it by looking in shown_ first, whose keys
// come from the same table.
const SettingsModel::Setting& settingOf(std::string_view key)
{
    const std::vector<SettingsModel::Setting>& all = SettingsModel::settings();
    const auto found = std::ranges::find(all, key, &SettingsModel::Setting::key);
    assert(found != all.end());
    return *found;
}

// Halves away from zero.
long long roundedWhole(double value)
{
    return std::llround(value);
}

} // namespace

const QString SettingsModel::defaultsQuestion = QStringLiteral("Are you sure you want to put every setting back to its default?");
const QString SettingsModel::defaultsHelp = QStringLiteral("Put every setting, and the GUI colors, back to their defaults");

// The button order matters: askDefaults takes answer 0, the first button, as consent.
Alert SettingsModel::defaultsAlert()
{
    return Alert(Alert::Style::warning, defaultsQuestion, {}, { QStringLiteral("Defaults"), QStringLiteral("Cancel") });
}

QString SettingsModel::rawValue(Tab tab)
{
    // There is no default case, so a compiler that warns about switches can point at a new tab
    // without a label.
    switch (tab) {
    case Tab::general: return QStringLiteral("General");
    case Tab::audio: return QStringLiteral("Audio");
    case Tab::export_: return QStringLiteral("Export");
    case Tab::appearance: return QStringLiteral("Appearance");
    case Tab::plugins: return QStringLiteral("Plugin Manager");
    case Tab::dev: return QStringLiteral("Dev");
    }
    return {};
}

// Searches through rawValue, so both directions agree. The match is exact: "Plugin Manager" gives
// the plugins tab, "plugins" gives nothing.
std::optional<SettingsModel::Tab> SettingsModel::tabFromRawValue(const QString& text)
{
    for (Tab tab : allTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

const std::vector<SettingsModel::Setting>& SettingsModel::settings()
{
    // Built once, at the first call, and constant afterwards, so references into it stay valid.
    // shownValue returns a default without checking it, so each default must itself fit its kind,
    // its range and its choices.
    static const std::vector<Setting> table {
        { "normalizeRenders", Kind::flag, true, {} },
        { "maxFileSeconds", Kind::integer, 15, {}, AppSettings::maxFileSecondsRange },
        { "trimSilenceSeconds", Kind::real, 0.3, {}, AppSettings::trimSilenceSecondsRange },
        { "auOutOfProcess", Kind::flag, false, {} },
        { "maxFeedbackIterations", Kind::integer, 10, {}, AppSettings::maxFeedbackIterationsRange },
        { "exportFormat", Kind::choice, "aif", rawValues(allExportFormats) },
        { "exportBitDepth", Kind::choice, "sixteen", rawValues(allExportBitDepths) },
        { "exportSubfolders", Kind::flag, true, {} },
        { "exportWithSourceName", Kind::flag, true, {} },
        { "numberingPosition", Kind::choice, "before", rawValues(allNumberingPositions) },
        { "autoExport", Kind::flag, false, {} },
        { "waveformColor", Kind::choice, "white", rawValues(allWaveformColorModes) },
        { "waveformOpacity", Kind::real, 0.75, {}, AppSettings::waveformOpacityRange },
        { "outputDeviceUID", Kind::text, "", {} },
        { "outputDeviceName", Kind::text, "", {} },
        { "mainVolumeDB", Kind::real, 0.0, {}, AppSettings::mainVolumeDBRange },
        { "creatureHabitatBoundary", Kind::real, 0.1, {}, AppSettings::creatureHabitatBoundaryRange },
        { "maxCreaturesOnScreen", Kind::integer, 160, {}, AppSettings::maxCreaturesOnScreenRange },
        { "creatureDepthEffects", Kind::flag, true, {} },
        { "marineSnowVisible", Kind::flag, true, {} },
        { "chosenRenderColor", Kind::choice, "green", chosenColorRawValues() },
        { "devTabVisible", Kind::flag, false, {} },
        { "devFontFamily", Kind::text, "Figtree", {} },
    };
    return table;
}

SettingsModel::SettingsModel(QObject* parent)
    : SettingsModel(ThemeFonts::shared(), parent)
{
}

// The page objects receive this model before the body has filled shown_, so they must not read a
// setting while they are being constructed.
SettingsModel::SettingsModel(ThemeFonts& fonts, QObject* parent)
    : QObject(parent)
    , store_(PreferenceStore::shared())
    , developer_(*this, fonts)
{
    // Every table key gets an entry here. The readers rely on that, and refresh ignores names that
    // have no entry.
    for (const Setting& setting : settings())
        shown_[setting.key] = shownValue(setting, store_.value(setting.key));
    connect(&store_, &PreferenceStore::valueChanged, this, &SettingsModel::refresh);
}

const nlohmann::json& SettingsModel::shown(std::string_view key, Kind kind) const
{
    // The assertion catches a key read as the wrong kind. Where assertions are compiled out,
    // `kind` would be unused, hence the cast to void below.
    assert(settingOf(key).kind == kind);
    (void)kind;
    return shown_.find(key)->second;
}

bool SettingsModel::flag(std::string_view key) const { return shown(key, Kind::flag).get<bool>(); }

long long SettingsModel::integer(std::string_view key) const { return shown(key, Kind::integer).get<long long>(); }

double SettingsModel::real(std::string_view key) const { return shown(key, Kind::real).get<double>(); }

// Serves both texts and choices, so it checks for a string instead of going through shown, which
// expects a single kind.
QString SettingsModel::text(std::string_view key) const
{
    const auto found = shown_.find(key);
    assert(found != shown_.end() && found->second.is_string());
    return QString::fromStdString(found->second.get<std::string>());
}

// Like the other setters, this leaves shown_ alone; the shown value follows when the store
// announces the key.
void SettingsModel::setFlag(const std::string& key, bool value)
{
    assert(settingOf(key).kind == Kind::flag);
    store_.setValue(key, value);
}

// The number is stored as given. One outside the setting's range stays that way in the store and
// is clamped only for showing.
void SettingsModel::setInteger(const std::string& key, long long value)
{
    assert(settingOf(key).kind == Kind::integer);
    store_.setValue(key, value);
}

void SettingsModel::setReal(const std::string& key, double value)
{
    assert(settingOf(key).kind == Kind::real);
    store_.setValue(key, value);
}

// A choice is not compared with its list here: an unknown raw value would be stored, and the
// default shown.
void SettingsModel::setText(const std::string& key, const QString& value)
{
    assert(settingOf(key).kind == Kind::text || settingOf(key).kind == Kind::choice);
    store_.setValue(key, value.toStdString());
}

// A slider position of 14.6 is stored as 15, and 12.5 as 13.
void SettingsModel::setMaxFileSecondsFromSlider(double seconds)
{
    setInteger("maxFileSeconds", roundedWhole(seconds));
}

void SettingsModel::setTrimSilenceSecondsFromSlider(double seconds)
{
    // Tenths as a whole number first, so that the stored value is the double
    // nearest to k/10 (0.3, not 0.30000000000000004).
    setReal("trimSilenceSeconds", static_cast<double>(roundedWhole(seconds * 10.0)) / 10.0);
}

void SettingsModel::setMaxFeedbackIterationsFromSlider(double iterations)
{
    setInteger("maxFeedbackIterations", roundedWhole(iterations));
}

QString SettingsModel::maxFileSecondsText() const
{
    return QString::number(integer("maxFileSeconds")) + QStringLiteral(" s");
}

QString SettingsModel::trimSilenceSecondsText() const
{
    // QString::asprintf formats in the C locale; the C library's printf would
    // follow the user's locale once QApplication has set it ("0,3 s").
    return QString::asprintf("%.1f s", real("trimSilenceSeconds"));
}

QString SettingsModel::maxFeedbackIterationsText() const
{
    return QString::number(integer("maxFeedbackIterations"));
}

void SettingsModel::selectTab(Tab tab)
{
    // The Dev page cannot be selected while its tab is hidden, which keeps tab() within
    // visibleTabs().
    if (tab == Tab::dev && !devTabVisible())
        return;
    if (tab_ == tab)
        return;
    tab_ = tab;
    emit tabChanged(tab_);
}

QList<SettingsModel::Tab> SettingsModel::visibleTabs() const
{
    QList<Tab> tabs;
    for (Tab tab : allTabs) {
        if (tab != Tab::dev || devTabVisible())
            tabs.append(tab);
    }
    return tabs;
}

// The flag is lowered before the reset, so receivers of the valueChanged signals that follow
// already see the confirmation as closed.
void SettingsModel::askDefaults()
{
    setConfirmDefaults(true);
    const int answer = runAlert(defaultsAlert());
    setConfirmDefaults(false);
    if (answer == 0)
        resetToDefaults();
}

// Changes no member here: the shown values come back to their defaults through refresh, key by
// key, as the store announces them.
void SettingsModel::resetToDefaults()
{
    AppSettings::resetToDefaults();
}

void SettingsModel::refresh(const QString& key)
{
    const std::string name = key.toStdString();
    // The store also announces keys that are not in the table, such as "seaBackground"; they must
    // be dropped before settingOf is called.
    const auto found = shown_.find(name);
    if (found == shown_.end())
        return;
    nlohmann::json value = shownValue(settingOf(name), store_.value(name));
    // Compares shown values, not stored ones. If the upper bound is showing and a still larger
    // number is stored, both clamp to the same value and nothing is emitted.
    if (found->second == value)
        return;
    // Stored before the signal, so that a receiver reading the setting gets the new value.
    found->second = std::move(value);
    emit valueChanged(key);
    // Runs after shown_ is updated, because devTabVisible() reads from it. Receivers hear of the
    // new tab list first and of the move away from Dev second.
    if (name == "devTabVisible") {
        emit visibleTabsChanged();
        leaveDevTabWhenHidden();
    }
}

void SettingsModel::leaveDevTabWhenHidden()
{
    if (!devTabVisible() && tab_ == Tab::dev) {
        tab_ = Tab::general;
        emit tabChanged(tab_);
    }
}

void SettingsModel::setConfirmDefaults(bool confirm)
{
    if (confirmDefaults_ == confirm)
        return;
    confirmDefaults_ = confirm;
    emit confirmDefaultsChanged(confirmDefaults_);
}
