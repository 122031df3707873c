/*
 * Drives the real Settings window with simulated keys and clicks and checks what reaches the
 * preference store, the pages and a file on disk. A test starts with a scoped store, builds the
 * theme and the controller over it, and calls showSettings() for the window. Traffic runs both
 * ways: a changed key moves a page's control, and a moved control writes its key. Keys go to the
 * QWindow rather than to a widget, and the window has to be active before letters of the access
 * code count. The last test adds a modal question that a timer answers.
 */
#include "app/services/MessageBoxAlertPresenter.h"
#include "app/settings/CreatureSettings.h"
#include "app/theme/GUIColorPreset.h"
#include "app/theme/ThemeColors.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/layout/OutputPanelView.h"
#include "ui/settings/ExportSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsTabBar.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/theme/SlotCheckbox.h"
#include "ui/theme/ThemeButton.h"

#include "audio/AudioDevices.h"
#include "audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <optional>

namespace {

// An in-memory store with its theme, a device list of the test's own, a
// controller and its shown, active window.
struct SettingsFixture {
    // Members are built from top to bottom and destroyed in reverse. The theme needs the store,
    // and the controller is given the addresses of the devices and the creatures, so it stays last
    // and goes first.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    AudioDevices devices { std::make_unique<AudioTest::FakeDeviceSource>() };
    CreatureSettings creatures;
    SettingsWindowController controller { colors, nullptr, { .devices = &devices, .creatures = &creatures } };

    // Waits until the window is active, because letters count towards the access code only then.
    // The check is an EXPECT, since an ASSERT cannot be used in a function that returns a value.
    SettingsWindow& show()
    {
        controller.showSettings();
        EXPECT_TRUE(QTest::qWaitForWindowActive(controller.window()));
        return *controller.window();
    }
};

// Qt returns null here until the widget has a native window, so callers show the widget first.
QWindow* handleOf(QWidget& widget)
{
    return widget.windowHandle();
}

// Key clicks through the window system, as a keyboard delivers them.
void type(QWindow* window, const char* letters, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    for (const char* letter = letters; *letter; ++letter)
        QTest::keyClick(window, *letter, modifiers);
}

bool devTabVisible()
{
    return AppSettings::devTabVisible();
}

// Clicks the middle of a tab, in the tab bar's own coordinates. The tab has to be on show: a
// hidden tab's rectangle is empty.
void clickTab(SettingsWindow& window, SettingsModel::Tab tab)
{
    SettingsTabBar* bar = window.tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center().toPoint());
}

} // namespace

TEST(SettingsWindow, theCodeTypedIntoAFieldReachesItAndFlipsTheDevTab)
{
    SettingsFixture fixture;
    SettingsWindow& window = fixture.show();
    // The page owns the field as its parent. A child added to a window that is already shown stays
    // hidden until its own show(), and needs to be visible to take the keys.
    auto* field = new QLineEdit(window.page(SettingsModel::Tab::general));
    field->show();
    field->setFocus();
    QApplication::processEvents();

    type(handleOf(window), "vextrum");
    EXPECT_EQ(field->text(), QStringLiteral("vextrum"));
    EXPECT_TRUE(devTabVisible());
    EXPECT_EQ(window.view().visibleTabs().back(), SettingsModel::Tab::dev);
    // Upper case counts as the same code, and a second complete entry flips the tab off again.
    type(handleOf(window), "VEXTRUM", Qt::ShiftModifier);
    EXPECT_FALSE(devTabVisible());
}

TEST(SettingsWindow, keysOfAnotherActiveWindowAreNeverFed)
{
    SettingsFixture fixture;
    SettingsWindow& window = fixture.show();
    QWidget main;
    main.resize(200, 100);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    type(handleOf(main), "vextrum");
    // Delivered to the Settings window while it is not the active one.
    type(handleOf(window), "vextrum");
    // typed() holds the letters fed so far, so its being empty shows that not even the start of an
    // entry got through.
    EXPECT_TRUE(fixture.controller.cheatCode().typed().isEmpty());
    EXPECT_FALSE(devTabVisible());
}

// Shift alone is a key press of its own in Qt and must not break an entry; an
// arrow has no text yet breaks it; a letter with Ctrl is neither fed nor breaks.
TEST(SettingsWindow, modifiersArrowsAndShortcutsInTheMiddleOfTheCode)
{
    // Each case puts one key click between "vex" and "trum". `flips` is true where the entry
    // survives the click and the seven letters still make up the code, and false where "vex" is
    // thrown away and "trum" alone is too short.
    const struct {
        const char* name;
        std::function<void(QWindow*)> between;
        bool flips;
    } cases[] {
        { "Shift alone", [](QWindow* window) { QTest::keyClick(window, Qt::Key_Shift, Qt::ShiftModifier); }, true },
        { "an arrow", [](QWindow* window) { QTest::keyClick(window, Qt::Key_Right); }, false },
        { "F5", [](QWindow* window) { QTest::keyClick(window, Qt::Key_F5); }, false },
        { "Ctrl+A", [](QWindow* window) { QTest::keyClick(window, 'a', Qt::ControlModifier); }, true },
        { "Alt+A", [](QWindow* window) { QTest::keyClick(window, 'a', Qt::AltModifier); }, true },
    };
    for (const auto& test : cases) {
        // A new fixture for each case, so that neither leftover letters nor a Dev tab turned on by
        // the case before carries over.
        SettingsFixture fixture;
        SettingsWindow& window = fixture.show();
        type(handleOf(window), "vex");
        test.between(handleOf(window));
        type(handleOf(window), "trum");
        EXPECT_EQ(devTabVisible(), test.flips) << test.name;
    }
}

// A key that its widget ignores travels up through the parents; it is fed once.
TEST(SettingsWindow, aKeyAChildIgnoresIsFedOnce)
{
    SettingsFixture fixture;
    SettingsWindow& window = fixture.show();
    // A plain QWidget ignores key presses by default, so Qt passes the event on to its parent and
    // further up towards the window.
    auto* ignoring = new QWidget(window.page(SettingsModel::Tab::general));
    ignoring->setFocusPolicy(Qt::StrongFocus);
    ignoring->show();
    ignoring->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), ignoring);

    // One letter is enough to see a double count: fed again on the way up, it would read "vv" or
    // longer. The other six letters then finish the same entry.
    type(handleOf(window), "v");
    EXPECT_EQ(fixture.controller.cheatCode().typed(), QStringLiteral("v"));
    type(handleOf(window), "extrum");
    EXPECT_TRUE(devTabVisible());
}

// Three entries of the code turn the Dev tab on, off and on again. Going off while selected must
// move the window to General, and coming back must not take the selection along.
TEST(SettingsWindow, hidingTheDevTabUnderItLeavesForGeneralAndItComesBackUnselected)
{
    SettingsFixture fixture;
    SettingsWindow& window = fixture.show();
    type(handleOf(window), "vextrum");
    clickTab(window, SettingsModel::Tab::dev);
    ASSERT_EQ(window.view().tab(), SettingsModel::Tab::dev);

    type(handleOf(window), "vextrum");
    EXPECT_EQ(window.view().tab(), SettingsModel::Tab::general);
    EXPECT_TRUE(window.tabBar()->tabRect(SettingsModel::Tab::dev).isEmpty());
    EXPECT_EQ(window.page(SettingsModel::Tab::general)->isVisible(), true);

    type(handleOf(window), "vextrum");
    EXPECT_FALSE(window.tabBar()->tabRect(SettingsModel::Tab::dev).isEmpty());
    EXPECT_EQ(window.view().tab(), SettingsModel::Tab::general);
}

// Changing the preference while the window is open takes effect for the next letters typed, with
// nothing reopened.
TEST(SettingsWindow, theAccessCodeIsAPreference)
{
    SettingsFixture fixture;
    PreferenceStore& store = fixture.preferences.store();
    SettingsWindow& window = fixture.show();
    store.setValue("devAccessCode", "Kelp");
    // With "Kelp" stored the built-in code no longer works, while "kelp" in lower case does, so
    // case is ignored for a stored code too.
    type(handleOf(window), "vextrum");
    EXPECT_FALSE(devTabVisible());
    type(handleOf(window), "kelp");
    EXPECT_TRUE(devTabVisible());

    // Empty turns the code off: no key ever matches.
    store.setValue("devAccessCode", "");
    type(handleOf(window), "kelpvextrum");
    EXPECT_TRUE(devTabVisible());
    store.setValue("devAccessCode", 7); // not a text: the built-in code
    // The tab has been on since "kelp" was typed, so this entry of the built-in code flips it off.
    type(handleOf(window), "vextrum");
    EXPECT_FALSE(devTabVisible());
}

// Ctrl+, and the output bar's button bring up the one window, on its tab.
TEST(SettingsWindow, oneWindowFromTheMenuAndTheButtonReopenedOnItsTab)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    QMainWindow main;
    SettingsWindowController controller(colors, &main);
    auto* settings = new QAction(QStringLiteral("Settings…"), &main);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(settings, &QAction::triggered, &controller, &SettingsWindowController::showSettings);
    main.addAction(settings);
    // The other callbacks stay empty, since only the settings button is pressed.
    // setCentralWidget() then hands the bar to the main window, which deletes it.
    auto* bar = new OutputPanelView({ .onExportSelected = {}, .onExportAll = {}, .onChooseFolder = {},
        .onOpenSettings = [&controller] { controller.showSettings(); } });
    main.setCentralWidget(bar);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    QTest::keyClick(handleOf(main), Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* window = controller.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(handleOf(*window)->transientParent(), handleOf(main));
    // Export is chosen before closing because the window starts on General, and finding General
    // again would not show that the tab was remembered.
    clickTab(*window, SettingsModel::Tab::export_);
    window->close();
    EXPECT_FALSE(window->isVisible());

    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::mouseClick(bar->settingsButton(), Qt::LeftButton);
    // The same pointer as before: closing only hides the window, and the next request shows it
    // again.
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view().tab(), SettingsModel::Tab::export_);
    EXPECT_TRUE(window->page(SettingsModel::Tab::export_)->isVisible());

    QTest::keyClick(handleOf(main), Qt::Key_Comma, Qt::ControlModifier);
    // Counts Settings windows among the top-level widgets, hidden ones included. The cast gives
    // null for other types, so each comparison adds 1 or 0.
    int settingsWindows = 0;
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        settingsWindows += qobject_cast<SettingsWindow*>(topLevel) != nullptr;
    EXPECT_EQ(settingsWindows, 1);
}

TEST(SettingsWindow, opensWhollyOnTheMainWindowsScreenAndComesBackWhereItWasLeft)
{
    ScopedPreferenceStore preferences;
    ThemeColors colors(preferences.store());
    QMainWindow main;
    const QRect screen = main.screen()->availableGeometry();
    // Ten pixels in from each side of the available area, so the middle of the main window is also
    // the middle of the screen.
    main.setGeometry(screen.adjusted(10, 10, -10, -10));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SettingsWindowController controller(colors, &main);

    controller.showSettings();
    SettingsWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect first = window.frameGeometry();
    EXPECT_TRUE(screen.contains(first)) << first.y() << "+" << first.height() << " on " << screen.height();
    // QRect::center() works in whole pixels: a rectangle starting at 0 has its centre at 49 for a
    // width of 99 and of 100 alike. One pixel of difference is therefore allowed.
    EXPECT_LE(std::abs(first.center().x() - screen.center().x()), 1);

    // A spot near the top left corner, so a window that was centred anew would not pass. move()
    // and pos() both count the window frame and can be compared directly.
    const QPoint left = screen.topLeft() + QPoint(15, 5);
    window.move(left);
    window.close();
    controller.showSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.pos(), left);
}

TEST(SettingsWindow, theGeneralPageFollowsTheStoreAndStoresOnlyTheUsersMoves)
{
    SettingsFixture fixture;
    PreferenceStore& store = fixture.preferences.store();
    SettingsWindow& window = fixture.show();
    // The tab and the type in the cast have to belong together, as static_cast does not check the
    // widget's real type at run time.
    auto* general = static_cast<GeneralSettingsPage*>(window.page(SettingsModel::Tab::general));
    EXPECT_EQ(general->maxFileSecondsText()->text(), QStringLiteral("15 s"));
    EXPECT_EQ(general->trimSilenceText()->text(), QStringLiteral("0.3 s"));
    EXPECT_EQ(general->maxIterationsText()->text(), QStringLiteral("10"));

    store.setValue("maxFileSeconds", 42);
    EXPECT_EQ(general->maxFileSecondsSlider()->value(), 42);
    EXPECT_EQ(general->maxFileSecondsText()->text(), QStringLiteral("42 s"));
    // Out of range: the slider rests at its end; nothing is clamped into the file.
    store.setValue("maxFileSeconds", 500);
    EXPECT_EQ(general->maxFileSecondsSlider()->value(), 120);
    EXPECT_EQ(store.value("maxFileSeconds"), nlohmann::json(500));
    // A text where a number belongs shows the default, 10, and stays in the store until the slider
    // is moved.
    store.setValue("maxFeedbackIterations", "many");
    EXPECT_EQ(general->maxIterationsSlider()->value(), 10);
    EXPECT_EQ(store.value("maxFeedbackIterations"), nlohmann::json("many"));

    // The slider counts hundredths of a second, and the stored value is rounded to tenths: 24 is
    // 0.24 s and becomes 0.2, after which the slider itself settles on 20. Below, 25 is 0.25 s and
    // rounds up to 0.3.
    general->trimSilenceSlider()->setValue(24);
    EXPECT_EQ(store.value("trimSilenceSeconds"), nlohmann::json(0.2));
    EXPECT_EQ(general->trimSilenceSlider()->value(), 20);
    general->trimSilenceSlider()->setValue(25);
    // The comparison is exact, so the stored number must be the same double as the literal. Three
    // times 0.1 would come out as 0.30000000000000004 and differ.
    EXPECT_EQ(store.value("trimSilenceSeconds"), nlohmann::json(0.3));
    EXPECT_EQ(general->trimSilenceText()->text(), QStringLiteral("0.3 s"));
    QTest::keyClick(general->maxIterationsSlider(), Qt::Key_Right);
    EXPECT_EQ(store.value("maxFeedbackIterations"), nlohmann::json(11));
}

TEST(SettingsWindow, theExportPageShowsTheDefaultForATextThatIsNoChoice)
{
    SettingsFixture fixture;
    PreferenceStore& store = fixture.preferences.store();
    store.setValue("exportBitDepth", "eight");
    SettingsWindow& window = fixture.show();
    auto* page = static_cast<ExportSettingsPage*>(window.page(SettingsModel::Tab::export_));
    EXPECT_EQ(page->bitDepthPicker()->currentText(), QStringLiteral("16-bit"));
    EXPECT_EQ(page->formatPicker()->currentText(), QStringLiteral(".aif"));
    EXPECT_EQ(page->numberingPicker()->currentText(), QStringLiteral("Before Name"));
    EXPECT_EQ(store.value("exportBitDepth"), nlohmann::json("eight"));

    // Indexes count from zero, so 2 is the third choice. Calling activated() stands for the user's
    // pick, and the page stores the choice's key, not its shown text.
    page->bitDepthPicker()->activated(2);
    EXPECT_EQ(store.value("exportBitDepth"), nlohmann::json("thirtyTwoFloat"));
    store.setValue("numberingPosition", "after");
    EXPECT_EQ(page->numberingPicker()->currentText(), QStringLiteral("After Name"));

    SlotCheckbox* autoExport = page->toggle("autoExport");
    ASSERT_NE(autoExport, nullptr);
    EXPECT_FALSE(autoExport->isChecked());
    QTest::mouseClick(autoExport, Qt::LeftButton, {}, autoExport->boxRect().center().toPoint());
    EXPECT_EQ(store.value("autoExport"), nlohmann::json(true));
}

namespace {

// Every key the Defaults button removes, at a value other than its default,
// and keys of other parts that it must leave alone.
nlohmann::json everyKey()
{
    // nlohmann turns a braced list into an object when its elements are all pairs that start with
    // a string, so "seaBackground" is an object while { 1, 2, 3 } is an array. The empty array is
    // spelled out because empty braces would not make one. The last four keys are the ones the
    // button must keep.
    nlohmann::json values = {
        { "normalizeRenders", false }, { "exportFormat", "wav" }, { "exportBitDepth", "twentyFour" },
        { "autoExport", true }, { "outputDeviceUID", "alsa:hw1" }, { "outputDeviceName", "Interface" },
        { "exportSubfolders", false }, { "numberingPosition", "after" }, { "maxFileSeconds", 60 },
        { "maxFeedbackIterations", 50 }, { "trimSilenceSeconds", 2.5 }, { "auOutOfProcess", true },
        { "waveformColor", "blue" }, { "waveformOpacity", 0.5 }, { "guiColorPreset", "ocean" },
        { "guiColors", { 1, 2, 3 } }, { "creatureHabitatBoundary", 0.3 }, { "maxCreaturesOnScreen", 50 },
        { "usesDefaultBlue", false }, { "devFontFamily", "Other" },
        { "seaBackground", { { "hue1", 0.1 } } }, { "creatureDepthEffects", false }, { "lfoRateInSeconds", true },
        { "skipRemovePluginWarning", true }, { "exportWithSourceName", false },
        { "lastPresetExportFolder", "/tmp" }, { "marineSnowVisible", false }, { "chosenRenderColor", "color2" },
        { "mainVolumeDB", -6.0 }, { "devTabVisible", true }, { "devAccessCode", "kelp" },
        { "pluginRegistry", { { "records", nlohmann::json::array() } } },
    };
    return values;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presses the Defaults button and answers the confirmation with `answer` as
// soon as it is up.
void answerDefaults(SettingsWindow& window, const std::function<void(QMessageBox&)>& answer)
{
    // The click below does not return while the question is open, because the box runs its own
    // event loop. A timer with no delay fires inside that loop and gives the answer.
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || answered)
            return;
        // Set before answering, so a timeout that arrives while the answer is being handled does
        // not answer a second time.
        answered = true;
        EXPECT_EQ(box->text(), SettingsModel::defaultsQuestion);
        // The view's flag is true while the question is up and false again after it, whatever the
        // answer was.
        EXPECT_TRUE(window.view().confirmDefaults());
        answer(*box);
    });
    poll.start(0);
    QTest::mouseClick(window.defaultsButton(), Qt::LeftButton);
    poll.stop();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(window.view().confirmDefaults());
}

// Finds a button by its exact text. Without a match it returns null, and callers click the result
// at once, so they must pass a title that the box shows.
QAbstractButton* buttonTitled(QMessageBox& box, const QString& title)
{
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

} // namespace

TEST(SettingsWindow, defaultsOnAFileStoreRemovesTheResetKeysAfterTheConfirmation)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Tidewhelk.json"));
    {
        // The inner block closes the file before the store opens the same path, so the store finds
        // the complete text.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(everyKey().dump(2)));
    }
    ScopedPreferenceStore preferences(path);
    ThemeColors colors(preferences.store());
    SettingsWindowController controller(colors);
    MessageBoxAlertPresenter alerts;
    // Makes the question appear as a message box that answerDefaults() can find. The presenter is
    // a local object installed by pointer, so it is taken out again before the test ends.
    AlertPresenter::install(&alerts);
    controller.showSettings();
    SettingsWindow& window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The baseline is read after the window is up and the store is flushed, so anything written at
    // startup is already part of it.
    ASSERT_TRUE(preferences.store().flush());
    const QByteArray before = contents(path);

    answerDefaults(window, [](QMessageBox& box) { buttonTitled(box, QStringLiteral("Cancel"))->click(); });
    ASSERT_TRUE(preferences.store().flush());
    EXPECT_EQ(contents(path), before);
    answerDefaults(window, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    ASSERT_TRUE(preferences.store().flush());
    EXPECT_EQ(contents(path), before);

    answerDefaults(window, [](QMessageBox& box) { buttonTitled(box, QStringLiteral("Defaults"))->click(); });
    QApplication::processEvents();
    AlertPresenter::install(nullptr);
    ASSERT_TRUE(preferences.store().flush());

    const nlohmann::json after = nlohmann::json::parse(contents(path).toStdString());
    for (const std::string& key : AppSettings::resetKeys())
        EXPECT_FALSE(after.contains(key)) << key;
    for (const char* kept : { "mainVolumeDB", "devTabVisible", "devAccessCode", "pluginRegistry" })
        EXPECT_EQ(after.at(kept), everyKey().at(kept)) << kept;
    // With the four kept keys checked above, a size of 4 means nothing else of everyKey()
    // survived. A key added there has to be a reset key, or the kept list and this number grow
    // with it.
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(colors.presetID(), GUIColorPreset::all().front().id);

    // The open pages follow the removal without being reopened; 30 on the trim slider is the
    // default 0.3 s.
    auto* general = static_cast<GeneralSettingsPage*>(window.page(SettingsModel::Tab::general));
    EXPECT_EQ(general->maxFileSecondsSlider()->value(), 15);
    EXPECT_EQ(general->trimSilenceSlider()->value(), 30);
    EXPECT_EQ(general->maxIterationsSlider()->value(), 10);
    auto* page = static_cast<ExportSettingsPage*>(window.page(SettingsModel::Tab::export_));
    EXPECT_EQ(page->formatPicker()->currentText(), QStringLiteral(".aif"));
    EXPECT_EQ(page->bitDepthPicker()->currentText(), QStringLiteral("16-bit"));
    EXPECT_EQ(page->numberingPicker()->currentText(), QStringLiteral("Before Name"));
    // The first element names std::pair so that the bare braces after it take the same type. Auto
    // export is the one toggle here that is off by default.
    for (const auto& [key, on] : { std::pair { "normalizeRenders", true }, { "exportWithSourceName", true },
             { "exportSubfolders", true }, { "autoExport", false } })
        EXPECT_EQ(page->toggle(key)->isChecked(), on) << key;
    // The Dev tab stays as it was.
    EXPECT_EQ(window.view().visibleTabs().size(), 6);
}
