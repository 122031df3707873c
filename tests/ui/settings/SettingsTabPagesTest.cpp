// The Audio, Appearance and developer pages in the real Settings window, on an
// in-memory store, a device list of the test's own and a font folder of the
// test's own.

#include "app/services/RelaunchRequest.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/GUIColorPreset.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "audio/AudioDevices.h"
#include "core/PreferenceStore.h"
#include "core/RandomSource.h"
#include "support/RecordingAlertPresenter.h"
#include "support/SeededRandomSource.h"
#include "ui/settings/AppearanceSettingsPage.h"
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/DevSettingsPage.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/theme/SlotCheckbox.h"
#include "ui/theme/ThemeButton.h"

#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using AudioTest::FakeDeviceSource;

namespace {

// The default cuts and one more family.
struct FontFolder {
    QTemporaryDir folder;
    // Copies into a temporary folder that is deleted with this object. QFile::copy reports a
    // missing source only through its result, so each copy is checked. The DejaVu file has to be
    // installed at this path on the machine that runs the tests.
    FontFolder()
    {
        for (const QString& name : ThemeFonts::defaultThemeFontFiles())
            EXPECT_TRUE(QFile::copy(ThemeFonts::defaultResourceFolder() + QLatin1Char('/') + name + ".ttf",
                folder.filePath(name + ".ttf")));
        EXPECT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.filePath("DejaVuSans.ttf")));
    }
};

// Each member is built from the ones above it, and the window, which points at nearly all of them,
// is last and so the first to be destroyed. Keep that order when adding a member.
struct PagesFixture {
    ScopedPreferenceStore preferences;
    PreferenceStore& store = preferences.store();
    ThemeColors colors { store };
    // The devices own the source through the unique_ptr in the next line. This plain pointer stays
    // so that a test can change the list and announce it, and it is valid for as long as `devices`
    // is.
    FakeDeviceSource* source = new FakeDeviceSource;
    AudioDevices devices { std::unique_ptr<AudioDeviceSource>(source) };
    CreatureSettings creatures;
    FontFolder fontFolder;
    ThemeFonts fonts { fontFolder.folder.path() };
    RelaunchRequest relaunch;
    std::unique_ptr<SettingsWindow> window;

    explicit PagesFixture(std::vector<AudioDeviceSource::Output> list = { { "builtin", "Speakers", 44100, 2 } },
        QString defaultUID = "builtin")
    {
        source->list = std::move(list);
        source->defaultUID = std::move(defaultUID);
        // The devices were built before this body filled the source, so they have to read it
        // again.
        devices.refresh();
    }
    // Builds a new window each time, and the three page functions below all go through here. A
    // test calls one of them once and keeps the reference; another call would destroy the page it
    // points to.
    SettingsWindow& show(SettingsModel::Tab tab)
    {
        window = std::make_unique<SettingsWindow>(colors,
            SettingsNeighbours { .devices = &devices, .creatures = &creatures, .fonts = &fonts, .relaunch = &relaunch });
        window->view().selectTab(tab);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    AudioSettingsPage& audio() { return *static_cast<AudioSettingsPage*>(show(SettingsModel::Tab::audio).page(SettingsModel::Tab::audio)); }
    AppearanceSettingsPage& appearance()
    {
        return *static_cast<AppearanceSettingsPage*>(show(SettingsModel::Tab::appearance).page(SettingsModel::Tab::appearance));
    }
    DevSettingsPage& dev()
    {
        // Stored before the window is built, so that the developer tab is there when show()
        // selects it.
        store.setValue("devTabVisible", true);
        return *static_cast<DevSettingsPage*>(show(SettingsModel::Tab::dev).page(SettingsModel::Tab::dev));
    }
};

void clickRow(AudioSettingsPage& page, int row)
{
    // The box shows only part of a long list. The row is scrolled into view first, and its
    // rectangle is asked for afterwards, because scrolling moves it within the viewport.
    page.deviceBox()->scrollTo(page.deviceBox()->model()->index(row, 0));
    QTest::mouseClick(page.deviceBox()->viewport(), Qt::LeftButton, {}, page.rowRect(row).center());
}

std::vector<AudioDeviceSource::Output> manyDevices(int count)
{
    std::vector<AudioDeviceSource::Output> list;
    // Numbers are padded to two digits, so index 3 becomes "dev03" and "Device 03".
    for (int index = 0; index < count; ++index)
        list.push_back({ QStringLiteral("dev%1").arg(index, 2, 10, QLatin1Char('0')),
            QStringLiteral("Device %1").arg(index, 2, 10, QLatin1Char('0')), 48000, 2 });
    return list;
}

} // namespace

TEST(SettingsAudioPage, aClickOnARowStoresItAndTheBoxFollowsTheDevices)
{
    PagesFixture fixture(manyDevices(20), "dev03");
    fixture.store.setValue("outputDeviceUID", "gone");
    AudioSettingsPage& page = fixture.audio();
    EXPECT_EQ(page.deviceBox()->height(), AudioSettingsPage::boxHeight);
    // Twenty devices, the row for the system's default at the top, and one at the end for the
    // stored device that is not there: 22. The device with index n is therefore in row n + 1.
    EXPECT_EQ(page.rows().rows().size(), 22u);
    EXPECT_TRUE(page.deviceBox()->verticalScrollBar()->isVisible());
    // The stored device is missing, so sound goes through the default one, dev03, and its 48000 Hz
    // are shown as 48 kHz.
    EXPECT_EQ(page.playingThroughLine()->text(), "Playing through Device 03: 48 kHz, 2 channels.");

    // The missing row is inert; a device row stores the choice on release.
    QSignalSpy writes(&fixture.store, &PreferenceStore::valueChanged);
    clickRow(page, 21);
    EXPECT_EQ(writes.count(), 0);
    QTest::mousePress(page.deviceBox()->viewport(), Qt::LeftButton, {}, page.rowRect(5).center());
    EXPECT_EQ(writes.count(), 0);
    QTest::mouseRelease(page.deviceBox()->viewport(), Qt::LeftButton, {}, page.rowRect(5).center());
    // Row 5 holds index 4. The name is stored beside the identifier, so the row can still be
    // titled when the device is away.
    EXPECT_EQ(fixture.store.value("outputDeviceUID"), "dev04");
    EXPECT_EQ(fixture.store.value("outputDeviceName"), "Device 04");
    // The choice is a connected device again, so the row for the missing one goes and 21 are left.
    EXPECT_EQ(page.rows().rows().size(), 21u);
    EXPECT_TRUE(page.rows().rows()[5].selected);
    clickRow(page, 0);
    EXPECT_EQ(fixture.store.value("outputDeviceUID"), "");

    // Unplugged and plugged in again while the page shows.
    clickRow(page, 1);
    // Takes away dev00, the device just chosen in row 1. Its row moves to the end under the stored
    // name, and once the device is back it is selected in its old place, with no second row left
    // over.
    fixture.source->list.erase(fixture.source->list.begin());
    fixture.source->announce();
    EXPECT_EQ(page.rows().rows().back().title, "Device 00");
    EXPECT_EQ(page.rows().rows().back().subtitle, "not connected");
    fixture.source->list = manyDevices(20);
    fixture.source->announce();
    EXPECT_TRUE(page.rows().rows()[1].selected);
    EXPECT_EQ(page.rows().rows().size(), 21u);
}

TEST(SettingsAudioPage, aDeviceNameIsShownAsItIsNeverAsMarkup)
{
    PagesFixture fixture({ { "odd", "<b>x</b>", 96000, 2 } }, "odd");
    AudioSettingsPage& page = fixture.audio();
    // A QLabel left to detect the format by itself would take this name for rich text and show a
    // bold x.
    EXPECT_EQ(page.playingThroughLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.playingThroughLine()->text(), "Playing through <b>x</b>: 96 kHz, 2 channels.");
    EXPECT_EQ(page.rows().data(page.rows().index(1), Qt::DisplayRole), "<b>x</b>");

    // No default device: no line.
    fixture.source->defaultUID.clear();
    fixture.source->announce();
    // isVisibleTo() asks whether the line itself is hidden within the page, whatever the state of
    // the window.
    EXPECT_FALSE(page.playingThroughLine()->isVisibleTo(&page));
}

TEST(SettingsAudioPage, theVolumeSliderRestsAtItsEndsForStoredValuesAndStoresOnlyMoves)
{
    PagesFixture fixture;
    QSignalSpy writes(&fixture.store, &PreferenceStore::valueChanged);
    fixture.store.setValue("mainVolumeDB", -80.0);
    fixture.store.setValue("mainVolumeDB", 3.0);
    AudioSettingsPage& page = fixture.audio();
    // The slider counts hundredths of a decibel from -6000 to 0, so the stored 3.0 rests at the
    // upper end.
    EXPECT_EQ(page.volumeSlider()->value(), 0);
    EXPECT_EQ(page.volumeText()->text(), "0.00 dB");
    fixture.store.setValue("mainVolumeDB", -80.0);
    EXPECT_EQ(page.volumeSlider()->value(), -6000);
    // The lowest position stands for silence and not for -60 dB, so its text is the infinity sign.
    EXPECT_EQ(page.volumeText()->text(), "-∞");
    // A hundred times this value is more than a double can hold, so a plain conversion to slider
    // steps would fail. It has to end at 0 all the same.
    fixture.store.setValue("mainVolumeDB", 1e308);
    EXPECT_EQ(page.volumeSlider()->value(), 0);
    // Moving the slider to follow the store must not write back. Otherwise the limited value would
    // replace the stored one, which the next line finds untouched.
    EXPECT_EQ(writes.count(), 4); // the test's own writes only
    EXPECT_EQ(fixture.store.value("mainVolumeDB"), 1e308);

    // One key step is one hundredth: from 0 to -1, stored as -0.01. It starts from where the
    // slider rests and not from the huge stored value.
    QTest::keyClick(page.volumeSlider(), Qt::Key_Left);
    EXPECT_EQ(fixture.store.value("mainVolumeDB"), -0.01);
    EXPECT_EQ(page.volumeText()->text(), "-0.01 dB");
    page.volumeSlider()->setValue(-6000);
    EXPECT_EQ(page.volumeText()->text(), "-∞");
    // One step above the end is a level again: -5999 hundredths are -59.99 dB.
    page.volumeSlider()->setValue(-5999);
    EXPECT_EQ(page.volumeText()->text(), "-59.99 dB");
}

TEST(SettingsAppearancePage, defaultsSlidersAndTheCreatureButton)
{
    PagesFixture fixture;
    fixture.store.setValue("waveformColor", "purple");
    AppearanceSettingsPage& page = fixture.appearance();
    // An unknown colour name is shown as the default, but the stored text is left as it is.
    EXPECT_EQ(page.waveformColorPicker()->currentText(), "White");
    EXPECT_EQ(fixture.store.value("waveformColor"), "purple");
    EXPECT_EQ(page.opacityText()->text(), "75%");
    EXPECT_EQ(page.habitatText()->text(), "10%");
    EXPECT_EQ(page.maxCreaturesText()->text(), "160");
    // One slider step is ten creatures: 16 stands for 160, a step to the right gives 170, and the
    // end at 100 gives 1000.
    EXPECT_EQ(page.maxCreaturesSlider()->value(), 16);

    QTest::keyClick(page.maxCreaturesSlider(), Qt::Key_Right);
    EXPECT_EQ(fixture.store.value("maxCreaturesOnScreen"), 170);
    page.maxCreaturesSlider()->setValue(page.maxCreaturesSlider()->maximum());
    EXPECT_EQ(fixture.store.value("maxCreaturesOnScreen"), 1000);
    page.habitatSlider()->setValue(page.habitatSlider()->maximum());
    EXPECT_EQ(fixture.store.value("creatureHabitatBoundary"), 0.7);
    EXPECT_EQ(page.habitatText()->text(), "70%");
    // Positions 4 and 5 lie on either side of the point where the text changes from "Off" to a
    // percentage.
    page.opacitySlider()->setValue(4);
    EXPECT_EQ(page.opacityText()->text(), "Off");
    page.opacitySlider()->setValue(5);
    EXPECT_EQ(page.opacityText()->text(), "1%");

    // Outside the range: the slider at its end, the text the value in force.
    fixture.store.setValue("maxCreaturesOnScreen", 1LL << 62);
    EXPECT_EQ(page.maxCreaturesSlider()->value(), 100);
    EXPECT_EQ(page.maxCreaturesText()->text(), "1000");

    int randomized = 0;
    fixture.creatures.randomize = [&randomized] { ++randomized; };
    // Having something to call is not enough: the button waits for setCanRandomize(), and it is
    // disabled again as soon as that is taken back.
    EXPECT_FALSE(page.randomizeButton()->isEnabled());
    fixture.creatures.setCanRandomize(true);
    ASSERT_TRUE(page.randomizeButton()->isEnabled());
    QTest::mouseClick(page.randomizeButton(), Qt::LeftButton);
    EXPECT_EQ(randomized, 1);
    fixture.creatures.setCanRandomize(false);
    QTest::mouseClick(page.randomizeButton(), Qt::LeftButton);
    EXPECT_EQ(randomized, 1);
}

TEST(SettingsAppearancePage, thePresetPickerFollowsTheTheme)
{
    PagesFixture fixture;
    AppearanceSettingsPage& page = fixture.appearance();
    QComboBox* picker = page.presetPicker();
    EXPECT_EQ(picker->currentText(), GUIColorPreset::all().front().name);
    EXPECT_EQ(picker->count(), static_cast<int>(GUIColorPreset::all().size()));

    SeededRandomSource random(3);
    ScopedRandomSource scoped(random);
    // Randomizing prints to standard output, which is caught here to keep it out of the test log.
    // GoogleTest allows one capture at a time, so it is ended right after the call.
    testing::internal::CaptureStdout();
    fixture.colors.randomize(3);
    testing::internal::GetCapturedStdout();
    // Colours that match no preset get an entry of their own, which is disabled: it names the
    // state but cannot be chosen. Choosing a real preset removes it again.
    EXPECT_EQ(picker->currentText(), "(custom)");
    const auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(picker->currentIndex())->isEnabled());

    const int ocean = picker->findText("Ocean");
    ASSERT_GE(ocean, 0);
    // The signal is sent by hand because QComboBox emits activated() only for a user's choice;
    // setCurrentIndex() would not reach the page.
    picker->activated(ocean);
    EXPECT_EQ(fixture.colors.presetID(), "ocean");
    EXPECT_EQ(fixture.store.value("guiColorPreset"), "ocean");
    EXPECT_EQ(picker->currentText(), "Ocean");
    EXPECT_EQ(picker->findText("(custom)"), -1);
}

TEST(SettingsDevPage, fontChoiceTurnsTheTextBlueAndEnablesRestart)
{
    PagesFixture fixture;
    DevSettingsPage& page = fixture.dev();
    EXPECT_EQ(page.nowShowingLabel()->text(), "Now showing: Figtree");
    EXPECT_FALSE(page.restartButton()->isEnabled());
    EXPECT_EQ(page.nowShowingLabel()->palette().color(QPalette::WindowText), ThemePalette::secondaryText);
    // The two families in the fixture's folder, Figtree and DejaVu Sans.
    ASSERT_EQ(page.fontPicker()->count(), 2);

    page.fontPicker()->activated(1);
    EXPECT_EQ(fixture.store.value("devFontFamily"), "DejaVu Sans");
    EXPECT_TRUE(page.restartButton()->isEnabled());
    EXPECT_EQ(page.nowShowingLabel()->palette().color(QPalette::WindowText), ThemePalette::blue);
    // The choice is stored at once, but the running program keeps its font until it is started
    // again. That difference is what enables the button.
    EXPECT_EQ(page.nowShowingLabel()->text(), "Now showing: Figtree");

    // "Restart Now" takes the quit road; a refused quit leaves nothing pending.
    int quits = 0;
    fixture.relaunch.setQuit([&quits] {
        ++quits;
        // False means that the quit was refused. A request left pending would start the program
        // again at some later, ordinary quit.
        return false;
    });
    QTest::mouseClick(page.restartButton(), Qt::LeftButton);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(fixture.relaunch.isPending());

    // A family that is no longer shipped: the menu and the next start are Figtree.
    fixture.store.setValue("devFontFamily", "Gone Family");
    EXPECT_EQ(page.fontPicker()->currentText(), "Figtree");
    EXPECT_FALSE(page.restartButton()->isEnabled());
}

TEST(SettingsDevPage, seaRowsGradientAndDirection)
{
    PagesFixture fixture;
    DevSettingsPage& page = fixture.dev();
    QSignalSpy published(&fixture.colors, &ThemeColors::seaBackgroundChanged);
    QSignalSpy stored(&fixture.store, &PreferenceStore::valueChanged);
    EXPECT_EQ(page.seaText(0)->text(), "62");
    EXPECT_EQ(page.directionText()->text(), "155°");
    EXPECT_TRUE(page.gradientRows()->isVisibleTo(&page));

    // A slider moved away and back: two changes, the theme as it was.
    QSlider* hue = page.seaSlider(0);
    QTest::keyClick(hue, Qt::Key_Right);
    // The text shows hundredths, but the slider moves in thousandths: 0.62 goes to 0.621.
    EXPECT_EQ(fixture.colors.seaBackground().hue1, 0.621);
    QTest::keyClick(hue, Qt::Key_Left);
    // This is an exact comparison, so the way back has to give the very number the theme started
    // with, without a rounding remainder.
    EXPECT_EQ(fixture.colors.seaBackground(), SeaBackground {});
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(stored.count(), 2);

    QTest::keyClick(page.directionSlider(), Qt::Key_Left);
    EXPECT_EQ(fixture.colors.seaBackground().angle, 150);
    EXPECT_EQ(page.directionText()->text(), "150°");
    fixture.colors.setSeaBackground([&] {
        SeaBackground sea = fixture.colors.seaBackground();
        // An angle between two slider steps. The slider goes in steps of 5 and takes the nearest,
        // 28 for 140, while the text drops the fraction and shows 137.
        sea.angle = 137.9;
        return sea;
    }());
    EXPECT_EQ(page.directionText()->text(), "137°");
    EXPECT_EQ(page.directionSlider()->value(), 28);

    SlotCheckbox* gradient = page.gradientToggle();
    const SeaBackground before = fixture.colors.seaBackground();
    QTest::mouseClick(gradient, Qt::LeftButton, {}, gradient->boxRect().center().toPoint());
    EXPECT_FALSE(fixture.colors.seaBackground().useGradient);
    EXPECT_FALSE(page.gradientRows()->isVisibleTo(&page));
    QTest::mouseClick(gradient, Qt::LeftButton, {}, gradient->boxRect().center().toPoint());
    // Switching the gradient off hides its rows but keeps their values, so switching it on again
    // restores the whole background, the uneven angle included.
    EXPECT_EQ(fixture.colors.seaBackground(), before);
    EXPECT_TRUE(page.gradientRows()->isVisibleTo(&page));
    EXPECT_EQ(page.seaText(3)->text(), "62");
}

TEST(SettingsDevPage, defaultsPutTheDeveloperSettingsBack)
{
    PagesFixture fixture;
    DevSettingsPage& page = fixture.dev();
    // Each setting is moved away from its default first, by signal, by store, by click and by
    // slider, so that every check after the reset has something to prove.
    page.fontPicker()->activated(1);
    fixture.store.setValue("creatureDepthEffects", false);
    fixture.store.setValue("marineSnowVisible", false);
    page.chosenColorPicker()->activated(3);
    EXPECT_EQ(fixture.store.value("chosenRenderColor"), "color2");
    SlotCheckbox* blue = page.defaultBlueToggle();
    QTest::mouseClick(blue, Qt::LeftButton, {}, blue->boxRect().center().toPoint());
    EXPECT_FALSE(fixture.colors.usesDefaultBlue());
    EXPECT_EQ(fixture.store.value("usesDefaultBlue"), false);
    page.seaSlider(2)->setValue(900);

    {
        // The presenter answers the question with 0, which here lets the reset go ahead. The
        // braces keep it in place for just this one question.
        RecordingAlertPresenter alerts({ 0 });
        fixture.window->view().askDefaults();
    }
    EXPECT_EQ(page.fontPicker()->currentText(), "Figtree");
    EXPECT_FALSE(page.restartButton()->isEnabled());
    for (const char* key : { "creatureDepthEffects", "marineSnowVisible" })
        EXPECT_TRUE(fixture.window->view().flag(key)) << key;
    EXPECT_TRUE(blue->isChecked());
    EXPECT_EQ(page.chosenColorPicker()->currentText(), "Green (as it was)");
    EXPECT_EQ(fixture.colors.seaBackground(), SeaBackground {});
    EXPECT_EQ(page.seaText(2)->text(), "12");
    // The tab's own visibility is not reset, so the page does not vanish while it is being used.
    EXPECT_TRUE(fixture.window->view().devTabVisible());
}

TEST(SettingsDevPage, toClipboardPutsTheColourTextAlone)
{
    PagesFixture fixture;
    DevSettingsPage& page = fixture.dev();
    // The clipboard is given an image first, so that the check on the formats can show that the
    // old content was replaced and not added to. setMimeData() takes ownership, so nothing is
    // deleted here.
    auto* old = new QMimeData;
    old->setImageData(QImage(2, 2, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(old);
    QTest::mouseClick(page.colorButton(2), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList { "text/plain" });
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fixture.colors.printColors());
}
