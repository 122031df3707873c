// The rules behind the Settings window's Audio, Appearance and developer
// tabs, on an in-memory store and a device list the test edits.

#include "app/settings/SettingsModel.h"
#include "app/theme/GUIColorPreset.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "audio/AudioDevices.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "support/SeededRandomSource.h"

#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using AudioTest::FakeDeviceSource;
using Row = AudioDeviceSettings::DeviceRow;

namespace {

// Two devices, with the speakers as the system default, and a model on a store of its own. The
// order of the members matters: the store must be in place before view is built, and source must
// be set before devices takes it over. Destruction runs the other way, so view goes first and the
// store last.
struct AudioFixture {
    ScopedPreferenceStore preferences;
    // devices owns this object through its unique_ptr. The plain pointer is kept so that a test
    // can edit the list, and must not be deleted here.
    FakeDeviceSource* source = new FakeDeviceSource;
    AudioDevices devices { std::unique_ptr<AudioDeviceSource>(source) };
    SettingsModel view;

    AudioFixture()
    {
        source->list = { { "builtin", "Speakers", 44100, 2 }, { "usb", "USB Interface", 48000, 2 } };
        source->defaultUID = "builtin";
        // devices was built while the list was still empty, so it has to read the source again.
        devices.refresh();
    }
    // Replaces the whole list and leaves defaultUID alone, so the default may then name a device
    // that is no longer there. Without the announcement, devices would not learn of the new list.
    void replug(std::vector<AudioDeviceSource::Output> list)
    {
        source->list = std::move(list);
        source->announce();
    }
    std::vector<QString> titles() const
    {
        std::vector<QString> result;
        for (const Row& row : view.audio().deviceRows(devices))
            result.push_back(row.title);
        return result;
    }
    // Asks for the rows afresh on each call, because a Row kept from before a choice still carries
    // its old selected flag. Comparing the whole pattern also shows that no second row is
    // selected.
    std::vector<bool> selection() const
    {
        std::vector<bool> result;
        for (const Row& row : view.audio().deviceRows(devices))
            result.push_back(row.selected);
        return result;
    }
};

} // namespace

TEST(SettingsAudioRules, theSystemRowUntilADeviceIsChosen)
{
    AudioFixture fixture;
    std::vector<Row> rows = fixture.view.audio().deviceRows(fixture.devices);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, "Use System Device");
    EXPECT_EQ(rows[0].subtitle, "Speakers");
    EXPECT_EQ(fixture.selection(), (std::vector { true, false, false }));
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "Playing through Speakers: 44.1 kHz, 2 channels.");

    // Row 0 is the system row and the devices follow in list order, so row 2 is the USB interface.
    // Its name is stored beside the uid so that the row can still be titled once the device is
    // gone.
    fixture.view.audio().chooseRow(rows[2]);
    EXPECT_EQ(fixture.preferences.store().value("outputDeviceUID"), "usb");
    EXPECT_EQ(fixture.preferences.store().value("outputDeviceName"), "USB Interface");
    EXPECT_EQ(fixture.selection(), (std::vector { false, false, true }));
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "Playing through USB Interface: 48 kHz, 2 channels.");

    // Back to the system row: both keys hold empty text.
    fixture.view.audio().chooseRow(fixture.view.audio().deviceRows(fixture.devices)[0]);
    EXPECT_EQ(fixture.preferences.store().value("outputDeviceUID"), "");
    EXPECT_EQ(fixture.preferences.store().value("outputDeviceName"), "");
    EXPECT_EQ(fixture.selection(), (std::vector { true, false, false }));
}

// Rates are shown in kHz with at most one decimal, and none when it would be 0: 48000 gives 48,
// 44100 gives 44.1, and 22050 is 22.05, which rounds up to 22.1.
TEST(SettingsAudioRules, rateAndChannelTexts)
{
    const struct {
        double hertz;
        const char* text;
    } rates[] { { 48000, "48 kHz" }, { 44100, "44.1 kHz" }, { 96000, "96 kHz" }, { 88200, "88.2 kHz" },
        { 22050, "22.1 kHz" }, { 0, "0 kHz" } };
    for (const auto& rate : rates)
        EXPECT_EQ(AudioDeviceSettings::sampleRateText(rate.hertz), rate.text) << rate.hertz;
    // A rate no integer holds is printed, not converted.
    EXPECT_TRUE(AudioDeviceSettings::sampleRateText(1e300).endsWith(" kHz"));

    AudioFixture fixture;
    // The default uid, builtin, names nothing in this list. The chosen device is found by its own
    // uid, so the line can still be written.
    fixture.replug({ { "mono", "Mono Out", 44100, 1 } });
    fixture.view.audio().chooseDevice(*fixture.devices.device("mono"));
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "Playing through Mono Out: 44.1 kHz, 1 channels.");
}

// A chosen device that goes away keeps its keys and shows as the missing row;
// back again, its own row is selected.
TEST(SettingsAudioRules, aMissingDeviceIsSelectedDimmedAndInert)
{
    AudioFixture fixture;
    PreferenceStore& store = fixture.preferences.store();
    fixture.view.audio().chooseDevice(*fixture.devices.device("usb"));
    // Only the speakers are left, so the three rows are the system row, the speakers and the
    // missing device, whose title can now come only from the stored name. Playback falls back to
    // the system default, as the line below says.
    fixture.replug({ { "builtin", "Speakers", 44100, 2 } });

    std::vector<Row> rows = fixture.view.audio().deviceRows(fixture.devices);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].kind, Row::Kind::missing);
    EXPECT_EQ(rows[2].title, "USB Interface");
    EXPECT_EQ(rows[2].subtitle, "not connected");
    EXPECT_TRUE(rows[2].dimmed);
    EXPECT_EQ(fixture.selection(), (std::vector { false, false, true }));
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "Playing through Speakers: 44.1 kHz, 2 channels.");

    // Created after the choice above, so it counts only what chooseRow writes. For a missing row
    // that is nothing, and the stored uid stays ready for the device's return.
    QSignalSpy writes(&store, &PreferenceStore::valueChanged);
    fixture.view.audio().chooseRow(rows[2]);
    EXPECT_EQ(writes.count(), 0);

    fixture.replug({ { "builtin", "Speakers", 44100, 2 }, { "usb", "USB Interface", 48000, 2 } });
    EXPECT_EQ(fixture.titles(), (std::vector<QString> { "Use System Device", "Speakers", "USB Interface" }));
    EXPECT_EQ(fixture.selection(), (std::vector { false, false, true }));

    // A stored uid without a stored name.
    store.setValue("outputDeviceUID", "gone");
    store.remove("outputDeviceName");
    rows = fixture.view.audio().deviceRows(fixture.devices);
    EXPECT_EQ(rows.back().title, "Unknown device");
    EXPECT_EQ(fixture.selection(), (std::vector { false, false, false, true }));
}

TEST(SettingsAudioRules, noDefaultDeviceNoLineNoSubtitle)
{
    AudioFixture fixture;
    fixture.source->defaultUID.clear();
    // Changing the source is not enough: devices keeps what it last read until it is told.
    fixture.source->announce();
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "");
    EXPECT_EQ(fixture.view.audio().deviceRows(fixture.devices)[0].subtitle, "");
    // The stored device still names itself.
    fixture.view.audio().chooseDevice(*fixture.devices.device("builtin"));
    EXPECT_EQ(fixture.view.audio().playingThroughText(fixture.devices), "Playing through Speakers: 44.1 kHz, 2 channels.");
}

// The volume is stored as given, and only its text is limited: 3 is stored as 3 and reads 0.00 dB,
// and -80 is stored as -80 and reads -∞. The test for -∞ comes before rounding, so -59.999 reads
// -60.00 dB while -60 itself reads -∞.
TEST(SettingsAudioRules, volumeTextsAndDefaultsKeepTheVolume)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    EXPECT_EQ(view.audio().mainVolumeText(), "0.00 dB");
    const struct {
        double decibels;
        const char* text;
    } cases[] { { -60, "-∞" }, { -59.999, "-60.00 dB" }, { -80, "-∞" }, { -6, "-6.00 dB" }, { 3, "0.00 dB" },
        { -0.004, "-0.00 dB" } };
    for (const auto& test : cases) {
        view.audio().setMainVolume(test.decibels);
        EXPECT_EQ(store.value("mainVolumeDB"), test.decibels);
        EXPECT_EQ(view.audio().mainVolumeText(), test.text) << test.decibels;
    }
    view.audio().setMainVolume(-12.34);
    store.setValue("outputDeviceUID", "usb");
    // The chosen device is a setting and goes, but the main volume is left out of the reset and
    // keeps -12.34.
    view.resetToDefaults();
    EXPECT_FALSE(store.contains("outputDeviceUID"));
    EXPECT_EQ(store.value("mainVolumeDB"), -12.34);
}

TEST(SettingsAppearanceRules, textsOfAnEmptyStoreAndOfStoredValues)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    EXPECT_EQ(view.text("waveformColor"), "white");
    EXPECT_EQ(view.appearance().waveformOpacityText(), "75%");
    EXPECT_EQ(view.appearance().habitatBoundaryText(), "10%");
    EXPECT_EQ(view.appearance().maxCreaturesText(), "160");

    // The opacity is clamped to 0 to 1, then rounded to a whole percent with halves going up, and
    // a result of 0 reads Off: 0.004 is 0.4 percent and reads Off, 0.005 is 0.5 and reads 1%,
    // 0.125 is 12.5 and reads 13%.
    const struct {
        double opacity;
        const char* text;
    } opacities[] { { 0.004, "Off" }, { 0.005, "1%" }, { 0.125, "13%" }, { 1, "100%" }, { 0, "Off" }, { -3, "Off" },
        { 1e308, "100%" } };
    for (const auto& test : opacities) {
        store.setValue("waveformOpacity", test.opacity);
        EXPECT_EQ(view.appearance().waveformOpacityText(), test.text) << test.opacity;
    }
    store.setValue("creatureHabitatBoundary", 0.7);
    EXPECT_EQ(view.appearance().habitatBoundaryText(), "70%");
    store.setValue("creatureHabitatBoundary", -1e308);
    EXPECT_EQ(view.appearance().habitatBoundaryText(), "0%");
    // Still a whole number that a long long holds, so it is clamped to 1000 and does not fall back
    // to 160.
    store.setValue("maxCreaturesOnScreen", 1LL << 62);
    EXPECT_EQ(view.appearance().maxCreaturesText(), "1000");
    // A colour that is no raw value shows White and stays stored.
    store.setValue("waveformColor", "purple");
    EXPECT_EQ(view.text("waveformColor"), "white");
    EXPECT_EQ(store.value("waveformColor"), "purple");
}

TEST(SettingsAppearanceRules, slidersStoreOnTheirGrain)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    SettingsModel view;
    // Hundredths, held between 0 and 0.7. In doubles, 0.29 times 100 is 28.999999999999996, so
    // cutting off the fraction would store 0.28; rounding keeps 0.29.
    const struct {
        double boundary;
        double stored;
    } boundaries[] { { 0.29, 0.29 }, { 0.07, 0.07 }, { 0.123, 0.12 }, { 0.9, 0.7 }, { -0.2, 0 } };
    for (const auto& test : boundaries) {
        view.appearance().setHabitatBoundaryFromSlider(test.boundary);
        EXPECT_EQ(store.value("creatureHabitatBoundary"), test.stored) << test.boundary;
    }
    // Tens, held between 10 and 1000: 154.9 is 15.49 tens and gives 150, 155 is 15.5 and gives
    // 160. The value 1e308 has to be limited before it becomes an integer, since converting a
    // double that is out of range is undefined in C++.
    const struct {
        double count;
        long long stored;
    } counts[] { { 160, 160 }, { 10, 10 }, { 1000, 1000 }, { 154.9, 150 }, { 155, 160 }, { 0, 10 }, { 1e308, 1000 },
        { 5e3, 1000 } };
    for (const auto& test : counts) {
        view.appearance().setMaxCreaturesFromSlider(test.count);
        EXPECT_EQ(store.value("maxCreaturesOnScreen"), test.stored) << test.count;
    }
}

TEST(SettingsAppearanceRules, theCustomItemExistsOnlyWhileTheColoursAreRandom)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    std::vector<AppearanceSettings::PresetItem> items = AppearanceSettings::presetItems(colors);
    ASSERT_EQ(items.size(), GUIColorPreset::all().size());
    EXPECT_EQ(items.front().tag, GUIColorPreset::all().front().id);

    // A fixed seed gives the same colours on each run. The source is declared before the scope
    // that uses it, so it is destroyed after it.
    SeededRandomSource random(7);
    ScopedRandomSource scoped(random);
    // Keeps what randomize prints out of the test log; the captured text is not checked.
    testing::internal::CaptureStdout();
    colors.randomize(3);
    testing::internal::GetCapturedStdout();
    items = AppearanceSettings::presetItems(colors);
    // The custom item comes after the presets, whose number and order stay as they were.
    ASSERT_EQ(items.size(), GUIColorPreset::all().size() + 1);
    EXPECT_EQ(items.back(), (AppearanceSettings::PresetItem { "(custom)", "custom", false }));

    colors.selectPreset(QStringLiteral("ocean"));
    EXPECT_EQ(colors.presetID(), "ocean");
    EXPECT_EQ(AppearanceSettings::presetItems(colors).size(), GUIColorPreset::all().size());
}

namespace {

// A font folder with the default cuts and one more family.
struct FontFolderWithOneMoreFamily {
    // Deleted with this object, so the object has to outlive any ThemeFonts that reads from the
    // path.
    QTemporaryDir folder;
    FontFolderWithOneMoreFamily()
    {
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
        // constructor. A failed copy is reported and the test goes on.
        for (const QString& name : ThemeFonts::defaultThemeFontFiles())
            EXPECT_TRUE(QFile::copy(ThemeFonts::defaultResourceFolder() + QLatin1Char('/') + name + ".ttf",
                folder.filePath(name + ".ttf")));
        // The test needs this font installed on the machine at exactly this path.
        EXPECT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.filePath("DejaVuSans.ttf")));
    }
};

} // namespace

// The family the next start uses against the one in use: only a visible tab
// and a family still shipped make a restart worth it.
TEST(SettingsDeveloperRules, restartOnlyForAFamilyTheNextStartWouldShow)
{
    const FontFolderWithOneMoreFamily folder;
    const struct {
        // A hidden tab makes the stored family count for nothing, so DejaVu Sans with false leads
        // to Figtree. A family that is not in the folder, or is spelled in another case, leads
        // there too.
        bool devTabVisible;
        const char* stored; // nullptr: absent
        const char* nextStart;
        bool restart;
    } cases[] {
        { true, nullptr, "Figtree", false },
        { true, "Figtree", "Figtree", false },
        { true, "DejaVu Sans", "DejaVu Sans", true },
        { false, "DejaVu Sans", "Figtree", false },
        { true, "Gone Family", "Figtree", false },
        { true, "dejavu sans", "Figtree", false },
    };
    for (const auto& test : cases) {
        ScopedPreferenceStore preferences;
        ThemeFonts fonts(folder.folder.path());
        ASSERT_EQ(fonts.families(), (QStringList { "Figtree", "DejaVu Sans" }));
        // Has to be asked before the keys are written: the first call settles the family, and with
        // an empty store that is Figtree. Written first, the DejaVu Sans case would already run in
        // DejaVu Sans and want no restart.
        ASSERT_EQ(fonts.family(), "Figtree"); // this run's, fixed at first use
        preferences.store().setValue("devTabVisible", test.devTabVisible);
        if (test.stored)
            preferences.store().setValue("devFontFamily", test.stored);
        const SettingsModel view(fonts);
        EXPECT_EQ(view.developer().nextStartFontFamily(), test.nextStart) << test.stored;
        EXPECT_EQ(view.developer().restartChangesFont(), test.restart) << test.stored;
        EXPECT_EQ(view.developer().nowShowingText(), "Now showing: Figtree");
    }

    // A run that shows another family: choosing Figtree again wants a restart.
    ScopedPreferenceStore preferences;
    preferences.store().setValue("devTabVisible", true);
    preferences.store().setValue("devFontFamily", "DejaVu Sans");
    ThemeFonts fonts(folder.folder.path());
    ASSERT_EQ(fonts.family(), "DejaVu Sans");
    SettingsModel view(fonts);
    EXPECT_FALSE(view.developer().restartChangesFont());
    view.setText("devFontFamily", "Figtree");
    EXPECT_TRUE(view.developer().restartChangesFont());
    // The family later removed from the resources: the next start is Figtree.
    view.setText("devFontFamily", "Gone Family");
    // The next start would fall back to Figtree while this run shows DejaVu Sans, so even a family
    // that no longer exists calls for a restart.
    EXPECT_TRUE(view.developer().restartChangesFont());
    EXPECT_EQ(view.developer().nowShowingText(), "Now showing: DejaVu Sans");
}

TEST(SettingsDeveloperRules, aSeaFieldIsPublishedAndStoredOnlyWhenItChanges)
{
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    ThemeColors colors(store);
    QSignalSpy published(&colors, &ThemeColors::seaBackgroundChanged);
    QSignalSpy stored(&store, &PreferenceStore::valueChanged);

    // Both values equal the defaults, so nothing is published and the key stays absent.
    DeveloperSettings::updateSeaBackground(colors, &SeaBackground::hue1, SeaBackground {}.hue1);
    DeveloperSettings::updateSeaBackground(colors, &SeaBackground::useGradient, true);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(stored.count(), 0);
    EXPECT_FALSE(store.contains("seaBackground"));

    DeveloperSettings::updateSeaBackground(colors, &SeaBackground::angle, 135.0);
    DeveloperSettings::updateSeaBackground(colors, &SeaBackground::useGradient, false);
    EXPECT_EQ(published.count(), 2);
    // Built from the defaults with just the two changed fields, so the comparisons also show that
    // the other fields were left alone. All of them are stored together as one JSON object under a
    // single key.
    SeaBackground expected;
    expected.angle = 135;
    expected.useGradient = false;
    EXPECT_EQ(colors.seaBackground(), expected);
    EXPECT_EQ(store.value("seaBackground"), expected.toJson());
    // The gradient's fields survive it being off and on again.
    DeveloperSettings::updateSeaBackground(colors, &SeaBackground::useGradient, true);
    EXPECT_EQ(colors.seaBackground().angle, 135);
    EXPECT_EQ(colors.seaBackground().hue2, SeaBackground {}.hue2);

    DeveloperSettings::setUsesDefaultBlue(colors, false);
    EXPECT_FALSE(colors.usesDefaultBlue());
    EXPECT_EQ(store.value("usesDefaultBlue"), false);
}

TEST(SettingsDeveloperRules, seaAndDirectionTexts)
{
    // A fraction is shown as a rounded percentage without the sign: 0.125 is 12.5 and gives 13.
    // The value -0.001 rounds to zero and must not read -0.
    const struct {
        double value;
        const char* text;
    } sea[] { { 0.62, "62" }, { 0.125, "13" }, { 0, "0" }, { -0.001, "0" }, { 1, "100" } };
    for (const auto& test : sea)
        EXPECT_EQ(DeveloperSettings::seaValueText(test.value), test.text) << test.value;
    // Times 100 this overflows a double to infinity, so only some text is asked for, not a
    // particular one.
    EXPECT_FALSE(DeveloperSettings::seaValueText(1e308).isEmpty());

    // Degrees are cut, not rounded: 137.9 reads 137° and 359.99 reads 359°, where rounding would
    // give 360°.
    const struct {
        double degrees;
        const char* text;
    } directions[] { { 135, "135°" }, { 137.9, "137°" }, { 0, "0°" }, { 359.99, "359°" }, { -0.5, "0°" } };
    for (const auto& test : directions)
        EXPECT_EQ(DeveloperSettings::directionText(test.degrees), test.text) << test.degrees;

    // The slider does round, to tens, and stays within 0 to 360: 137.9 is 13.79 tens and gives
    // 140, 132.4 gives 130. A full turn stays 360 and does not wrap to 0.
    const struct {
        double slider;
        double stored;
    } steps[] { { 137.9, 140 }, { 132.4, 130 }, { 360, 360 }, { 400, 360 }, { -5, 0 }, { 1e308, 360 } };
    for (const auto& test : steps)
        EXPECT_EQ(DeveloperSettings::directionFromSlider(test.slider), test.stored) << test.slider;
}

TEST(SettingsDeveloperRules, toClipboardLeavesTheColourTextAlone)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Not deleted here, because setMimeData hands the object over to the clipboard. The image and
    // the HTML are there to be replaced.
    auto* image = new QMimeData;
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    image->setHtml(QStringLiteral("<b>old</b>"));
    clipboard->setMimeData(image);

    DeveloperSettings::copyColors(colors);
    const QMimeData* now = clipboard->mimeData();
    ASSERT_NE(now, nullptr);
    // Plain text has to be the only format left: if the old HTML stayed beside it, a program that
    // prefers rich text would paste that instead.
    EXPECT_EQ(now->formats(), QStringList { "text/plain" });
    EXPECT_EQ(clipboard->text(), colors.printColors());
    EXPECT_TRUE(clipboard->text().startsWith("Tidewhelk GUI colors: "));
}
