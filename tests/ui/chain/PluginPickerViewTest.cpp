/*
 * Opens a real picker over a visible window and drives it with synthetic keys and mouse clicks,
 * then reads the outcome from the model, the chips, the favourites and the callbacks. Keys are
 * sent to the search field, and the tests check which of them act on the picker and which remain
 * the field's own. The fixture's open() must succeed before anything touches the picker, since it
 * creates the picker, presents the catalogue and waits for activation. Choices and cancels collect
 * in the fixture and survive a second open(), while tab choices and favourites go through its
 * scoped preference store.
 */
#include "ui/chain/PluginPickerList.h"
#include "ui/chain/PluginPickerView.h"
#include "ui/chain/RenameTabDialog.h"

#include "app/theme/ThemePalette.h"
#include "catalogue/FavoritesStore.h"
#include "catalogue/PluginCatalogue.h"
#include "core/PreferenceStore.h"
#include "ui/theme/ThemeButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

using Tab = PluginPickerModel::Tab;

// The id is built from the name, so "ZamComp" gives "vst3:effect:/usr/lib/vst3/ZamComp.vst3" and
// distinct names give distinct ids. The source URL is the same for every descriptor and can't tell
// them apart.
PluginDescriptor effect(const std::string& name, const std::string& maker = "Damien Zammit")
{
    PluginDescriptor descriptor;
    descriptor.id = "vst3:effect:/usr/lib/vst3/" + name + ".vst3";
    descriptor.name = name;
    descriptor.manufacturer = maker;
    descriptor.format = PluginDescriptor::Format::vst3;
    descriptor.source = PluginDescriptor::VST3Source { QUrl::fromLocalFile("/usr/lib/vst3/x.vst3"), std::nullopt };
    return descriptor;
}

// Mixes the built-in effects with four VST3 ones and sorts them together. The search for "zam"
// below relies on exactly those four matching, in the order ZamComp, ZamDelay, ZamEQ2, ZamVerb.
std::vector<PluginDescriptor> catalogue()
{
    std::vector<PluginDescriptor> plugins = builtInModuleDescriptors(PluginDescriptor::Kind::effect);
    for (const char* name : { "ZamComp", "ZamDelay", "ZamEQ2", "ZamVerb" })
        plugins.push_back(effect(name));
    sortPluginDescriptorsByName(plugins);
    return plugins;
}

// A picker opened over a window of its own, with its key filter and field live.
class PluginPickerViewTest : public ::testing::Test {
protected:
    // Member order matters: favorites takes a pointer to this store, so the store must come first.
    // The picker is declared last and therefore destroyed first, while the window, the favourites
    // and the variables its callbacks write still exist.
    ScopedPreferenceStore preferences;
    FavoritesStore favorites { "pluginFavorites", &preferences.store() };
    QWidget window;
    std::vector<PluginDescriptor> chosen;
    int cancels = 0;
    std::unique_ptr<PluginPickerView> picker;

    // A failed ASSERT in here returns only from open() itself, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void open(std::vector<PluginDescriptor> plugins = catalogue())
    {
        // A second open() in the same test reuses the visible window and replaces only the picker.
        if (!window.isVisible()) {
            window.resize(900, 700);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        picker = std::make_unique<PluginPickerView>(PluginPickerModel::Setup {
            .kind = PluginDescriptor::Kind::effect,
            .tabKey = "pluginPickerTab",
            .favorites = favorites,
            .onSelect = [this](const PluginDescriptor& descriptor) { chosen.push_back(descriptor); },
            .onCancel = [this] { ++cancels; },
        },
            &window);
        picker->present(std::move(plugins));
        // A widget reports focus only while its window is active, so the focus checks would be
        // unreliable without this wait.
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == picker.get(); }));
    }

    PluginPickerModel& model() const { return picker->model(); }
    QLineEdit& field() const { return *picker->searchField(); }

    // visualRect answers in viewport coordinates, so the point must be used with the list's
    // viewport() and not with the list itself.
    QPoint rowCentre(int row) const
    {
        return picker->list()->visualRect(model().index(row)).center();
    }
};

TEST_F(PluginPickerViewTest, TheSheetIsAFixedWindowModalDialogWithTheFieldFocused)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(picker->size(), QSize(560, 480));
    EXPECT_EQ(picker->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(field().hasFocus());
    EXPECT_EQ(field().placeholderText(), "Search");
    EXPECT_EQ(picker->windowTitle(), "Choose a Plugin");
}

TEST_F(PluginPickerViewTest, TheFieldsKeysActOnThePickerAndTheFocusStays)
{
    ASSERT_NO_FATAL_FAILURE(open());
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Tab tab;
        // -1 stands for no highlighted row.
        int highlightedRow;
    };
    // The steps build on each other, so their order is part of the test. Changing the tab puts the
    // highlight back on row 0, and the tabs wrap: Shift+Tab on All lands on the third favourite
    // list, which is empty and has no highlight, and Tab returns to All. The keypad modifier must
    // count as no modifier.
    const std::vector<Step> steps {
        { "Down", Qt::Key_Down, Qt::NoModifier, Tab::all, 1 },
        { "Down", Qt::Key_Down, Qt::NoModifier, Tab::all, 2 },
        { "Up", Qt::Key_Up, Qt::NoModifier, Tab::all, 1 },
        { "Tab", Qt::Key_Tab, Qt::NoModifier, Tab::mod, 0 },
        { "Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, Tab::all, 0 },
        { "Shift+Tab on All", Qt::Key_Backtab, Qt::ShiftModifier, Tab::fav3, -1 },
        { "Tab on the third favourite", Qt::Key_Tab, Qt::NoModifier, Tab::all, 0 },
        { "Down on the keypad", Qt::Key_Down, Qt::KeypadModifier, Tab::all, 1 },
    };
    for (const Step& step : steps) {
        QTest::keyClick(&field(), step.key, step.modifiers);
        EXPECT_EQ(model().currentTab(), step.tab) << step.name;
        EXPECT_EQ(model().highlightedRow().value_or(-1), step.highlightedRow) << step.name;
        EXPECT_TRUE(field().hasFocus()) << step.name;
        // The keys must not leave text in the field, which would also filter the list.
        EXPECT_TRUE(field().text().isEmpty()) << step.name;
    }
    EXPECT_TRUE(picker->chip(Tab::all).isCurrent());

    // Typing reaches the field and narrows the list.
    QTest::keyClicks(&field(), "zam");
    EXPECT_EQ(model().searchText(), "zam");
    // The narrowed list starts with its highlight on row 0, so one Down moves it to row 1,
    // ZamDelay, which Return then chooses.
    EXPECT_EQ(model().rowCount(), 4);
    QTest::keyClick(&field(), Qt::Key_Down);

    // QLineEdit emits this signal when it handles Return itself; a count of 0 shows that the key
    // was taken before it got there.
    QSignalSpy returns(&field(), &QLineEdit::returnPressed);
    QTest::keyClick(&field(), Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen.front().name, "ZamDelay");
    EXPECT_EQ(returns.count(), 0) << "Return is the picker's";
    EXPECT_TRUE(picker->isVisible()) << "only the presenter closes the sheet";
    EXPECT_TRUE(field().hasFocus());
}

TEST_F(PluginPickerViewTest, ReturnOnAnEmptyListIsKeptAndKeysWithModifiersReachTheField)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QTest::keyClicks(&field(), "no such plug-in");
    ASSERT_EQ(model().rowCount(), 0);
    QSignalSpy returns(&field(), &QLineEdit::returnPressed);
    // A QDialog can close when Return reaches it, so this catches a key that slipped past the
    // picker's handling even though nothing was chosen.
    QSignalSpy finished(picker.get(), &QDialog::finished);
    QTest::keyClick(&field(), Qt::Key_Return);
    // The keypad's Enter is a separate key code and carries a modifier, so it needs its own check
    // beside Return.
    QTest::keyClick(&field(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(returns.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(chosen.empty());

    QTest::keyClick(&field(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field().selectedText(), "no such plug-in") << "Ctrl+A selects the field's text";
    // Clearing restores the full list and a highlight on row 0. An Alt+Down handled by the picker
    // would move it to 1, which the empty list could not have shown.
    field().clear();
    QTest::keyClick(&field(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(model().highlightedRow(), 0) << "Alt+Down is not the picker's";
    QTest::keyClick(&field(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(model().currentTab(), Tab::all);
}

TEST_F(PluginPickerViewTest, ARowClickChoosesAtOnceWithoutMovingTheHighlight)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Row 3 differs from the highlighted row 0, so a click that chose the highlight or moved it
    // would be noticed.
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, rowCentre(3));
    ASSERT_EQ(chosen.size(), 1U);
    EXPECT_EQ(chosen.front().id, model().pluginAt(3).id);
    EXPECT_EQ(model().highlightedRow(), 0);

    // A press on one row released on another is no click; the right button only asks for the menu.
    QTest::mousePress(picker->list()->viewport(), Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseRelease(picker->list()->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::mouseClick(picker->list()->viewport(), Qt::RightButton, {}, rowCentre(1));
    // The count still includes the first click; neither the drag between rows nor the right click
    // may add to it.
    EXPECT_EQ(chosen.size(), 1U);
    EXPECT_TRUE(field().hasFocus());
}

TEST_F(PluginPickerViewTest, EveryWayOutButAChoiceReportsACancel)
{
    struct Way {
        const char* name;
        std::function<void(PluginPickerView&)> leave;
    };
    const std::vector<Way> ways {
        { "Cancel", [](PluginPickerView& view) { QTest::mouseClick(view.cancelButton(), Qt::LeftButton); } },
        { "Escape", [](PluginPickerView& view) { QTest::keyClick(view.searchField(), Qt::Key_Escape); } },
        { "closing the window", [](PluginPickerView& view) { view.close(); } },
    };
    for (const Way& way : ways) {
        // The counter belongs to the fixture and would add up over the three ways. Expecting
        // exactly 1 also catches a way out that reports twice.
        cancels = 0;
        ASSERT_NO_FATAL_FAILURE(open());
        way.leave(*picker);
        EXPECT_EQ(cancels, 1) << way.name;
        EXPECT_TRUE(chosen.empty()) << way.name;
    }
}

TEST_F(PluginPickerViewTest, ChipsShowTheTabsInTheirColoursAndSelectOnClick)
{
    // List indexes start at 0, so 1 is the list behind Tab::fav2. Renaming before open() checks
    // the name the chip is built with.
    favorites.rename(1, "Pads & Drones");
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(picker->chip(Tab::fav2).text(), "Pads & Drones");
    QTest::mouseClick(&picker->chip(Tab::vst3), Qt::LeftButton);
    EXPECT_EQ(model().currentTab(), Tab::vst3);
    // The tab is stored under the tabKey given in open(), as a string and not as a number.
    EXPECT_EQ(preferences.store().value("pluginPickerTab"), nlohmann::json("vst3"));
    EXPECT_TRUE(field().hasFocus()) << "a chip never takes the focus";

    // Only the current chip stands out; a favourite list that is not current
    // lies as flat as any other tab, outlined.
    struct Colours {
        Tab tab;
        QColor text;
        QColor face;
        QColor edge;
    };
    const QColor none(Qt::transparent);
    // One current tab, one idle tab and one idle favourite. The two idle ones differ only in the
    // edge, where transparent means no outline.
    const std::vector<Colours> colours {
        { Tab::vst3, ThemePalette::text, ThemePalette::controlRaised, none },
        { Tab::all, ThemePalette::secondaryText, ThemePalette::control, none },
        { Tab::fav1, ThemePalette::secondaryText, ThemePalette::control, ThemePalette::secondaryText },
    };
    for (const Colours& chip : colours) {
        EXPECT_EQ(picker->chip(chip.tab).textColor(), chip.text);
        EXPECT_EQ(picker->chip(chip.tab).faceColor(), chip.face);
        EXPECT_EQ(picker->chip(chip.tab).edgeColor(), chip.edge);
    }
    // In pixels: the current chip's face is the lightest; an idle favourite's
    // is no lighter than an idle tab's.
    const auto faceLightness = [this](Tab tab) {
        const QImage shown = picker->chip(tab).grab().toImage();
        return shown.pixelColor(shown.width() / 2, 2).lightness();
    };
    EXPECT_EQ(faceLightness(Tab::fav2), faceLightness(Tab::all));
    EXPECT_GT(faceLightness(Tab::vst3), faceLightness(Tab::fav2));
    // A current favourite swaps to a light face with dark text, unlike a current ordinary tab.
    // VST3 is idle again from here on, so the last comparison is against an idle face.
    QTest::mouseClick(&picker->chip(Tab::fav1), Qt::LeftButton);
    EXPECT_EQ(picker->chip(Tab::fav1).textColor(), ThemePalette::panel);
    EXPECT_EQ(picker->chip(Tab::fav1).faceColor(), ThemePalette::text);
    EXPECT_EQ(picker->chip(Tab::fav1).edgeColor(), none);
    EXPECT_GT(faceLightness(Tab::fav1), faceLightness(Tab::vst3));
}

TEST_F(PluginPickerViewTest, TheMenusEditTheFavouriteListsWithNamesAsTyped)
{
    favorites.rename(0, "R&B");
    ASSERT_NO_FATAL_FAILURE(open());
    QMenu rowMenu;
    picker->fillRowMenu(rowMenu, 2);
    // One action for each favourite list, in list order, so index 0 edits list 0.
    ASSERT_EQ(rowMenu.actions().size(), 3);
    // Qt treats a single ampersand in an action's text as a mnemonic marker, so the menu has to
    // double it to show "R&B".
    EXPECT_EQ(rowMenu.actions()[0]->text(), "Add to R&&B") << "an ampersand is no mnemonic";
    EXPECT_EQ(rowMenu.actions()[1]->text(), "Add to Fav2");
    const std::string id = model().pluginAt(2).id;
    rowMenu.actions()[0]->trigger();
    EXPECT_TRUE(favorites.contains(id, 0));

    // The wording is decided when a menu is filled, so the switch from "Add to" to "Remove from"
    // is checked on a fresh one.
    QMenu again;
    picker->fillRowMenu(again, 2);
    EXPECT_EQ(again.actions()[0]->text(), "Remove from R&&B");

    // Only the favourite tabs can be renamed; for VST3 the menu stays empty.
    QMenu plainTab;
    picker->fillTabMenu(plainTab, Tab::vst3);
    EXPECT_TRUE(plainTab.isEmpty());
    QMenu tabMenu;
    picker->fillTabMenu(tabMenu, Tab::fav1);
    ASSERT_EQ(tabMenu.actions().size(), 1);
    EXPECT_EQ(tabMenu.actions()[0]->text(), "Rename…");
}

TEST_F(PluginPickerViewTest, TheRenameDialogTakesTheKeysAndKeepsTwentyCharacters)
{
    ASSERT_NO_FATAL_FAILURE(open());
    QMenu tabMenu;
    picker->fillTabMenu(tabMenu, Tab::fav2);
    tabMenu.actions()[0]->trigger();
    RenameTabDialog* dialog = picker->renameDialog();
    // The trigger returns while the dialog is still up, which lets the test go on to drive it.
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_EQ(dialog->windowTitle(), "Rename tab");
    EXPECT_EQ(dialog->nameField()->placeholderText(), "Name");
    EXPECT_EQ(dialog->nameField()->text(), "Fav2");
    EXPECT_EQ(RenameTabDialog::message(), "At most 20 characters.");

    // The picker lets every key pass while the dialog is up.
    EXPECT_FALSE(model().handleKeyDown(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_EQ(model().currentTab(), Tab::all);

    // Pasted: 25 characters, of which the field keeps 20, and emoji are not split.
    QLineEdit& name = *dialog->nameField();
    // Selecting first makes the paste replace "Fav2"; otherwise the old name would use up 4 of the
    // 20 characters.
    name.selectAll();
    QApplication::clipboard()->setText("Pads and evolving drones!");
    name.paste();
    EXPECT_EQ(name.text(), "Pads and evolving dr");
    // This character takes two QChars. 21 of them are 42 QChars, and the field keeps 20 whole
    // ones, or 40 QChars, so the limit counts characters. A plain limit of 20 QChars would keep
    // only 10.
    const QString piano = QString::fromUtf8("\xF0\x9F\x8E\xB9");
    name.clear();
    name.insert(piano.repeated(21));
    EXPECT_EQ(name.text(), piano.repeated(20));
    // "abc" and 17 spaces fill the 20 places, so "def" is cut. The spaces stay while editing and
    // are dropped only when the name is stored, as the "abc" below shows.
    name.setText("abc" + QString(17, QChar(' ')) + "def");
    EXPECT_EQ(name.text(), "abc" + QString(17, QChar(' ')));

    // Return is the dialog's: OK renames.
    QTest::keyClick(&name, Qt::Key_Return);
    EXPECT_EQ(favorites.names()[1], "abc");
    EXPECT_EQ(picker->chip(Tab::fav2).text(), "abc");
    // The rename ends in the model at once, whereas the dialog object may linger until events are
    // processed; hence the wait below, before a second dialog is opened.
    EXPECT_EQ(model().renamingSlot(), std::nullopt);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(cancels, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->renameDialog(); }));

    // Escape in the dialog cancels the rename, not the picker.
    picker->model().beginRename(0);
    // Starting the rename on the model, without the menu, must already have created the dialog
    // when the call returns.
    ASSERT_NE(picker->renameDialog(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker->renameDialog()));
    // Changes the text first, so that an Escape which stored it by mistake would show in the name
    // "Fav1".
    QTest::keyClicks(picker->renameDialog()->nameField(), "x");
    QTest::keyClick(picker->renameDialog()->nameField(), Qt::Key_Escape);
    EXPECT_EQ(favorites.names()[0], "Fav1");
    EXPECT_EQ(model().renamingSlot(), std::nullopt);
    // Escape also closes the picker when pressed in its search field, so a key passed on from the
    // dialog would be counted here.
    EXPECT_EQ(cancels, 0);
}

} // namespace
