/*
 * Checks that SettingsModel shows the value in force for a stored key and stores what the sliders
 * and the defaults question ask for. The tests put a ScopedPreferenceStore in place before they
 * build the model, because the model and the AppSettings readers are handed no store and use the
 * one in place. They then write to the store or call the model, and compare its texts, the stored
 * JSON and the signals a QSignalSpy counts. No event loop runs between a write and its check, so
 * the model has to react inside the call.
 */
#include "app/settings/SettingsModel.h"
#include "app/theme/ChosenColor.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>

// With no key stored, what the model shows can only come from its fallbacks. The dev tab is
// missing from the five tabs because devTabVisible is off until stored as true.
TEST(SettingsModel, showsTheDefaultsOfAnEmptyStore)
{
    ScopedPreferenceStore preferences;
    const SettingsModel view;
    EXPECT_EQ(view.maxFileSecondsText(), QStringLiteral("15 s"));
    EXPECT_EQ(view.trimSilenceSecondsText(), QStringLiteral("0.3 s"));
    EXPECT_EQ(view.maxFeedbackIterationsText(), QStringLiteral("10"));
    EXPECT_TRUE(view.flag("normalizeRenders"));
    EXPECT_EQ(view.text("exportFormat"), QStringLiteral("aif"));
    EXPECT_EQ(view.text("exportBitDepth"), QStringLiteral("sixteen"));
    EXPECT_EQ(view.text("numberingPosition"), QStringLiteral("before"));
    EXPECT_TRUE(view.flag("exportWithSourceName"));
    EXPECT_TRUE(view.flag("exportSubfolders"));
    EXPECT_FALSE(view.flag("autoExport"));
    EXPECT_EQ(view.text("devFontFamily"), QStringLiteral("Figtree"));
    EXPECT_EQ(view.tab(), SettingsModel::Tab::general);
    EXPECT_EQ(view.visibleTabs().size(), 5);
}

// A value of the wrong type shows the default and stays stored as it is.
TEST(SettingsModel, showsTheDefaultForAValueOfTheWrongTypeAndKeepsIt)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    // The junk lies close to something valid, so that a lenient conversion is caught: "5" must not
    // become 5 seconds, 2.5 must not become 2 iterations, 0 must not count as false, and "After"
    // with a capital must not pass as a numbering position.
    const struct {
        std::string key;
        nlohmann::json junk;
    } cases[] {
        { "maxFileSeconds", "5" },
        { "maxFeedbackIterations", 2.5 },
        { "trimSilenceSeconds", "0.5" },
        { "normalizeRenders", 0 },
        { "autoExport", "true" },
        { "exportFormat", "mp3" },
        { "exportBitDepth", 24 },
        { "numberingPosition", "After" },
        { "devFontFamily", nlohmann::json::array() },
    };
    for (const auto& test : cases)
        store.setValue(test.key, test.junk);
    const SettingsModel view;
    EXPECT_EQ(view.integer("maxFileSeconds"), 15);
    EXPECT_EQ(view.integer("maxFeedbackIterations"), 10);
    EXPECT_EQ(view.real("trimSilenceSeconds"), 0.3);
    EXPECT_TRUE(view.flag("normalizeRenders"));
    EXPECT_FALSE(view.flag("autoExport"));
    EXPECT_EQ(view.text("exportFormat"), QStringLiteral("aif"));
    EXPECT_EQ(view.text("exportBitDepth"), QStringLiteral("sixteen"));
    EXPECT_EQ(view.text("numberingPosition"), QStringLiteral("before"));
    EXPECT_EQ(view.text("devFontFamily"), QStringLiteral("Figtree"));
    // Reading must not repair the store. value() gives an optional, so a removed key would fail
    // here just as a rewritten one would.
    for (const auto& test : cases)
        EXPECT_EQ(store.value(test.key), test.junk) << test.key;
}

// Whatever a key holds, every setting shows the value in force: what the
// reader the application goes by gives for it, clamped as it clamps.
TEST(SettingsModel, showsTheValueInForceForAbsurdStoredValues)
{
    const auto text = [](std::string_view key, const char* fallback) {
        return nlohmann::json(AppSettings::readText(key).value_or(fallback));
    };
    const auto chosenColor = [] {
        const std::optional<std::string> stored = AppSettings::readText("chosenRenderColor");
        const std::optional<ChosenColor> chosen
            = stored ? chosenColorFromRawValue(QString::fromStdString(*stored)) : std::nullopt;
        return nlohmann::json(rawValue(chosen.value_or(ChosenColor::green)).toStdString());
    };
    const auto raw = [](auto value) { return nlohmann::json(std::string(rawValue(value))); };
    // Functions, not values: a reader looks in the store in place when it is called, and the loop
    // below puts a new one in place for each absurd value. The lambdas that capture refer to text
    // and raw above, which must outlive this map.
    const std::map<std::string, std::function<nlohmann::json()>> inForce {
        { "normalizeRenders", [] { return nlohmann::json(AppSettings::normalizeRenders()); } },
        { "maxFileSeconds", [] { return nlohmann::json(static_cast<long long>(AppSettings::maxFileSeconds())); } },
        { "trimSilenceSeconds", [] { return nlohmann::json(AppSettings::trimSilenceSeconds()); } },
        { "auOutOfProcess", [] { return nlohmann::json(AppSettings::readBool("auOutOfProcess").value_or(false)); } },
        { "maxFeedbackIterations", [] { return nlohmann::json(AppSettings::maxFeedbackIterations()); } },
        { "exportFormat", [&] { return raw(AppSettings::exportFormat()); } },
        { "exportBitDepth", [&] { return raw(AppSettings::exportBitDepth()); } },
        { "exportSubfolders", [] { return nlohmann::json(AppSettings::exportSubfolders()); } },
        { "exportWithSourceName",
            [] { return nlohmann::json(AppSettings::readBool("exportWithSourceName").value_or(true)); } },
        { "numberingPosition", [&] { return raw(AppSettings::numberingPosition()); } },
        { "autoExport", [] { return nlohmann::json(AppSettings::autoExport()); } },
        { "waveformColor", [&] { return raw(AppSettings::waveformColor()); } },
        { "waveformOpacity", [] { return nlohmann::json(AppSettings::waveformOpacity()); } },
        { "outputDeviceUID", [&] { return text("outputDeviceUID", ""); } },
        { "outputDeviceName", [&] { return text("outputDeviceName", ""); } },
        { "mainVolumeDB", [] { return nlohmann::json(AppSettings::mainVolumeDB()); } },
        { "creatureHabitatBoundary", [] { return nlohmann::json(AppSettings::creatureHabitatBoundary()); } },
        { "maxCreaturesOnScreen", [] { return nlohmann::json(AppSettings::maxCreaturesOnScreen()); } },
        { "creatureDepthEffects", [] { return nlohmann::json(AppSettings::creatureDepthEffects()); } },
        { "marineSnowVisible", [] { return nlohmann::json(AppSettings::marineSnowVisible()); } },
        { "chosenRenderColor", chosenColor },
        { "devTabVisible", [] { return nlohmann::json(AppSettings::devTabVisible()); } },
        { "devFontFamily", [&] { return text("devFontFamily", "Figtree"); } },
    };
    // The ends of the number types, a fraction, numbers written as text, and JSON types that are
    // not numbers. A NaN slips through a plain clamp, but even on both sides it would fail the
    // comparison, as it equals nothing, itself included.
    const nlohmann::json absurd[] {
        1e308,
        -1e308,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<long long>::max(),
        std::numeric_limits<long long>::min(),
        std::numeric_limits<unsigned long long>::max(),
        -1,
        0,
        1e-300,
        2.5,
        "1e308",
        "NaN",
        nullptr,
        true,
        nlohmann::json::array({ 5 }),
        nlohmann::json::object({ { "value", 5 } }),
    };
    for (const nlohmann::json& value : absurd) {
        // dump() writes infinity and NaN as null, so a failure traced as null can belong to either
        // of them or to the real null.
        SCOPED_TRACE(value.dump());
        ScopedPreferenceStore preferences;
        for (const SettingsModel::Setting& setting : SettingsModel::settings())
            preferences.store().setValue(setting.key, value);
        const SettingsModel view;
        for (const SettingsModel::Setting& setting : SettingsModel::settings()) {
            const auto reader = inForce.find(setting.key);
            // A setting added to SettingsModel::settings() stops the test here until inForce has a
            // reader for it.
            ASSERT_NE(reader, inForce.end()) << setting.key << " has no reader to check against";
            nlohmann::json shown;
            switch (setting.kind) {
            case SettingsModel::Kind::flag: shown = view.flag(setting.key); break;
            case SettingsModel::Kind::integer: shown = view.integer(setting.key); break;
            case SettingsModel::Kind::real: shown = view.real(setting.key); break;
            case SettingsModel::Kind::text:
            case SettingsModel::Kind::choice: shown = view.text(setting.key).toStdString(); break;
            }
            EXPECT_EQ(shown, reader->second()) << setting.key;
        }
    }

    // The value texts follow: never the stored number's 309 digits. A real
    // beyond any integer is no integer, so the whole-number settings show
    // their defaults for it, as their readers give.
    const struct {
        // Whole numbers out of range are clamped, not refused: -1 gives 1 s, 0.1 s, 1 and 10, and
        // the largest long long gives 120 s, 10.0 s, 100 and 1000. The trim is a real, so it
        // clamps 1e308 to 10.0 s as well.
        nlohmann::json stored;
        QString maxFileSeconds;
        QString trimSilence;
        QString iterations;
        QString creatures;
    } texts[] {
        { 1e308, "15 s", "10.0 s", "10", "160" },
        { -1e308, "15 s", "0.1 s", "10", "160" },
        { std::numeric_limits<long long>::max(), "120 s", "10.0 s", "100", "1000" },
        { -1, "1 s", "0.1 s", "1", "10" },
    };
    for (const auto& c : texts) {
        ScopedPreferenceStore preferences;
        for (const char* key : { "maxFileSeconds", "trimSilenceSeconds", "maxFeedbackIterations", "maxCreaturesOnScreen" })
            preferences.store().setValue(key, c.stored);
        const SettingsModel view;
        EXPECT_EQ(view.maxFileSecondsText(), c.maxFileSeconds);
        EXPECT_EQ(view.trimSilenceSecondsText(), c.trimSilence);
        EXPECT_EQ(view.maxFeedbackIterationsText(), c.iterations);
        EXPECT_EQ(view.appearance().maxCreaturesText(), c.creatures);
        // What is stored stays as it is.
        EXPECT_EQ(preferences.store().value("trimSilenceSeconds"), c.stored);
    }
}

// Whoever writes a key, the view follows at once, and says so only when what
// it shows changes.
TEST(SettingsModel, followsOutsideWritesAndAnnouncesOnlyRealChanges)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    QSignalSpy changes(&view, &SettingsModel::valueChanged);

    store.setValue("maxFileSeconds", 30);
    EXPECT_EQ(view.integer("maxFileSeconds"), 30);
    EXPECT_EQ(view.maxFileSecondsText(), QStringLiteral("30 s"));
    // An ASSERT, because takeFirst() needs a signal to take. Taking it also empties the spy, so
    // the counts further down start again from 0.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toString(), QStringLiteral("maxFileSeconds"));

    store.setValue("maxFileSeconds", 30.0); // the same whole number
    store.setValue("exportFormat", "flac"); // junk: the default stays shown
    store.setValue("unrelated", true);
    // Three writes reached the store, yet the model still shows 30 and aif, so none of them is
    // announced.
    EXPECT_EQ(changes.size(), 0);

    store.remove("maxFileSeconds");
    EXPECT_EQ(view.integer("maxFileSeconds"), 15);
    EXPECT_EQ(changes.size(), 1);
}

// The grain is a tenth of a second for the trim and 1 for the whole numbers, and halves go up:
// 0.25 is 2.5 tenths, which becomes 3 and is stored as 0.3, while 0.24 becomes 0.2.
TEST(SettingsModel, storesTheSlidersOnTheirGrain)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    const struct {
        double slider;
        double stored;
        const char* text;
    } trims[] { { 0.24, 0.2, "0.2 s" }, { 0.25, 0.3, "0.3 s" }, { 0.3, 0.3, "0.3 s" }, { 9.96, 10.0, "10.0 s" },
        { 1.05, 1.1, "1.1 s" } };
    for (const auto& trim : trims) {
        view.setTrimSilenceSecondsFromSlider(trim.slider);
        EXPECT_EQ(store.value("trimSilenceSeconds"), nlohmann::json(trim.stored)) << trim.slider;
        EXPECT_EQ(view.trimSilenceSecondsText(), QString::fromLatin1(trim.text)) << trim.slider;
    }
    view.setTrimSilenceSecondsFromSlider(0.3);
    // 3 divided by 10 is the double that prints as 0.3, while 3 times 0.1 prints as
    // 0.30000000000000004. The dumped text shows which of them was stored.
    EXPECT_EQ(store.value("trimSilenceSeconds")->dump(), "0.3");

    const struct {
        double slider;
        long long stored;
    } wholes[] { { 2.5, 3 }, { 2.49, 2 }, { 119.5, 120 }, { 1.0, 1 } };
    // 119.5 is stored as 120 under both keys. The limit of 100 iterations is applied when the
    // setting is read, not by this setter.
    for (const auto& whole : wholes) {
        view.setMaxFileSecondsFromSlider(whole.slider);
        EXPECT_EQ(store.value("maxFileSeconds"), nlohmann::json(whole.stored)) << whole.slider;
        view.setMaxFeedbackIterationsFromSlider(whole.slider);
        EXPECT_EQ(store.value("maxFeedbackIterations"), nlohmann::json(whole.stored)) << whole.slider;
    }
}

TEST(SettingsModel, theDevTabComesAndGoesWithItsFlag)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    store.setValue("devTabVisible", true);
    SettingsModel view;
    QSignalSpy tabs(&view, &SettingsModel::tabChanged);
    QSignalSpy visible(&view, &SettingsModel::visibleTabsChanged);
    ASSERT_EQ(view.visibleTabs().size(), 6);
    EXPECT_EQ(view.visibleTabs().back(), SettingsModel::Tab::dev);

    view.selectTab(SettingsModel::Tab::dev);
    // Hiding the selected tab has to move the selection, which goes to general. That is the second
    // tabChanged; selecting dev was the first.
    store.setValue("devTabVisible", false);
    EXPECT_EQ(view.tab(), SettingsModel::Tab::general);
    EXPECT_EQ(view.visibleTabs().size(), 5);
    EXPECT_EQ(tabs.size(), 2);

    store.setValue("devTabVisible", true);
    EXPECT_EQ(view.tab(), SettingsModel::Tab::general); // back, not selected
    view.selectTab(SettingsModel::Tab::export_);
    store.setValue("devTabVisible", false);
    EXPECT_EQ(view.tab(), SettingsModel::Tab::export_);
    view.selectTab(SettingsModel::Tab::dev); // not shown: not selectable
    EXPECT_EQ(view.tab(), SettingsModel::Tab::export_);
    // Hidden, shown and hidden again: one signal for each change of the flag, and none for
    // selecting a tab.
    EXPECT_EQ(visible.size(), 3);

    for (SettingsModel::Tab tab : SettingsModel::allTabs)
        EXPECT_EQ(SettingsModel::tabFromRawValue(SettingsModel::rawValue(tab)), tab);
    // The raw value is not the enumerator's name: Tab::general survives the round trip above, yet
    // the text "general" names no tab.
    EXPECT_FALSE(SettingsModel::tabFromRawValue(QStringLiteral("general")));
}

// The presenter answers the questions in the order of its list, with the index of a button: 0 is
// Defaults, 1 is Cancel, and -1 is an alert closed without a button. Only 0 may touch the store.
TEST(SettingsModel, askDefaultsResetsOnlyOnDefaults)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    QSignalSpy confirming(&view, &SettingsModel::confirmDefaultsChanged);
    {
        RecordingAlertPresenter alerts({ 1, -1 });
        store.setValue("maxFileSeconds", 40);
        view.askDefaults(); // Cancel
        view.askDefaults(); // dismissed
        ASSERT_EQ(alerts.alerts.size(), 2u);
        EXPECT_EQ(alerts.alerts[0].message, SettingsModel::defaultsQuestion);
        EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { QStringLiteral("Defaults"), QStringLiteral("Cancel") }));
        EXPECT_EQ(store.value("maxFileSeconds"), nlohmann::json(40));
    }
    {
        RecordingAlertPresenter alerts({ 0 });
        view.askDefaults();
        // The reset removes the key instead of writing 15 into it, so the model is back on its
        // fallback.
        EXPECT_FALSE(store.contains("maxFileSeconds"));
        EXPECT_EQ(view.integer("maxFileSeconds"), 15);
    }
    EXPECT_FALSE(view.confirmDefaults());
    // Three questions were asked, and confirmDefaults went on and off again for each, whatever the
    // answer: 3 times 2 is 6.
    EXPECT_EQ(confirming.size(), 6);
}

// After QApplication the C library formats in the user's locale; the value
// texts must not.
TEST(SettingsModel, valueTextsKeepAFullStopUnderAGermanLocale)
{
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    const QString german = locales.filePath(QStringLiteral("de_DE"));
    // Building the locale here spares the test from needing de_DE installed. execute() returns a
    // negative number when the program cannot start or crashes, so 0 means that localedef ran and
    // succeeded.
    ASSERT_EQ(QProcess::execute(QStringLiteral("localedef"),
                  { QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                      QStringLiteral("ISO-8859-1"), german }),
        0);
    // Has to come before setlocale, because the C library searches this folder for de_DE.
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    // A null locale only asks for the current name. The copy is needed because the next setlocale
    // call may overwrite the text returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE"), nullptr);
    char printed[16];
    // Proves that the German comma is in force. Without it, the check on the model would also pass
    // if the locale had had no effect.
    std::snprintf(printed, sizeof printed, "%.1f", 0.3);
    EXPECT_STREQ(printed, "0,3");

    ScopedPreferenceStore preferences;
    const SettingsModel view;
    EXPECT_EQ(view.trimSilenceSecondsText(), QStringLiteral("0.3 s"));
    // Locale and environment belong to the whole process, so later tests would otherwise inherit
    // them.
    std::setlocale(LC_NUMERIC, previous.c_str());
    qunsetenv("LOCPATH");
}
