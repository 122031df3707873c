/*
 * Exercises the plug-in context menu and the removal prompt without user input. Menus are filled
 * into local QMenu objects and read back as text or triggered by index, while alerts get their
 * answers from a script prepared in advance. Two of the tests walk a table of cases, and the third
 * follows one menu across the death of its slot. The lock state and the exported slots live in the
 * tests, so each action is judged by what its callback changed.
 */
#include "ChainViewTestSupport.h"
#include "support/RecordingAlertPresenter.h"

#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "ui/chain/PluginContextMenu.h"
#include "ui/layout/LockablePanel.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The menu's items as text, "—" for a separator.
QStringList menuItems(const QMenu& menu)
{
    QStringList items;
    for (const QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return items;
}

// A view inside a lockable panel, or alone.
struct SlotView {
    // The bindings capture this, so a SlotView must stay at one address while its panel lives. The
    // members' initialisers have already run here, so view exists before either branch hands it
    // on.
    explicit SlotView(bool inPanel)
    {
        if (inPanel)
            panel = std::make_unique<LockablePanel>(view, PanelLockBinding { [this] { return locked; },
                                                              [this](bool value) { locked = value; } });
        else
            alone.reset(view);
    }

    QWidget* view = new QWidget;
    bool locked = false;
    std::unique_ptr<LockablePanel> panel;
    // Owns the view when no panel was built; it stays null otherwise.
    std::unique_ptr<QWidget> alone;
};

} // namespace

TEST(PluginContextMenuTest, ItemsFollowTheSlotKindAndThePanel)
{
    const QString lock = LockablePanel::lockTitle;
    // Both instrument and effect rows use this one slot, which shows that the word in the export
    // label comes from the kind argument and not from the slot.
    HostedSlot vst3;
    HostedSlot audioUnit(PluginDescriptor::Format::au);
    const auto missing = missingSlot("Old Reverb");
    struct Case {
        std::string name;
        std::shared_ptr<PluginModuleInstance> slot;
        QString kind;
        bool inPanel;
        QStringList items;
    };
    // The separator belongs to the export item and not to the lock: outside a panel the VST3 row
    // still ends with it, while an empty slot there yields no items at all.
    const std::vector<Case> cases {
        { "VST3 effect", vst3.slot, "effect", true, { "Export effect as .vstpreset…", "—", lock } },
        { "Audio Unit effect", audioUnit.slot, "effect", true, { "Export effect as .aupreset…", "—", lock } },
        { "VST3 instrument", vst3.slot, "instrument", true, { "Export instrument as .vstpreset…", "—", lock } },
        { "built-in module", moduleSlot(), "effect", true, { lock } },
        { "empty slot", std::make_shared<PluginModuleInstance>(), "effect", true, { lock } },
        { "missing plug-in", missing, "effect", true, { lock } },
        { "outside a lockable panel", vst3.slot, "effect", false, { "Export effect as .vstpreset…", "—" } },
        { "empty, outside a panel", std::make_shared<PluginModuleInstance>(), "effect", false, {} },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        SlotView view(each.inPanel);
        const auto* menu = new PluginContextMenu(view.view, each.slot, each.kind, [] { }, [](const auto&) { });
        QMenu shown;
        menu->fillMenu(shown);
        EXPECT_EQ(menuItems(shown), each.items);
    }
}

TEST(PluginContextMenuTest, ExportActsOnTheSlotWhileItLivesAndLockTogglesThePanel)
{
    auto hosted = std::make_unique<HostedSlot>();
    SlotView view(true);
    // Raw pointers, because a stored shared_ptr would keep the slot alive past hosted.reset()
    // below.
    std::vector<PluginModuleInstance*> exported;
    const auto* contextMenu = new PluginContextMenu(view.view, hosted->slot, QStringLiteral("effect"), [] { },
        [&exported](const std::shared_ptr<PluginModuleInstance>& slot) { exported.push_back(slot.get()); });
    QMenu menu;
    contextMenu->fillMenu(menu);
    // Stops the test before the fixed indexes below could run past the list: 0 is the export, 1
    // the separator, 2 the lock.
    ASSERT_EQ(menu.actions().size(), 3);

    menu.actions()[2]->trigger();
    EXPECT_TRUE(view.locked);
    menu.actions()[0]->trigger();
    EXPECT_EQ(exported, std::vector { hosted->slot.get() });

    // The slot leaves: the open menu's export does nothing, a new menu has none.
    hosted.reset();
    // The old action still exists, so it must look the slot up when triggered. A menu holding the
    // slot strongly would export again and make the count 2.
    menu.actions()[0]->trigger();
    EXPECT_EQ(exported.size(), 1U);
    QMenu later;
    contextMenu->fillMenu(later);
    EXPECT_EQ(menuItems(later), QStringList { LockablePanel::lockTitle });
}

TEST(ConfirmRemoveTest, AsksOnlyForAPluginAndStoresTheCheckBoxOnlyOnRemove)
{
    HostedSlot hosted;
    const auto missing = missingSlot("Old Reverb");
    struct Case {
        std::string name;
        std::shared_ptr<PluginModuleInstance> slot;
        bool skipStored; // the preference before
        // Indexes into the alert's buttons: 0 is Remove, 1 is Cancel, and -1 is a dismissal
        // without a button. Rows that expect no alert leave it empty.
        std::deque<int> answers;
        std::deque<bool> checkBox;
        bool confirmed;
        size_t alerts;
        bool skipAfter;
    };
    const std::vector<Case> cases {
        { "empty slot", std::make_shared<PluginModuleInstance>(), false, {}, {}, true, 0, false },
        { "missing plug-in", missing, false, {}, {}, true, 0, false },
        { "warning switched off", hosted.slot, true, {}, {}, true, 0, true },
        { "Remove", hosted.slot, false, { 0 }, { false }, true, 1, false },
        { "Remove with the box ticked", hosted.slot, false, { 0 }, { true }, true, 1, true },
        { "Cancel with the box ticked", hosted.slot, false, { 1 }, { true }, false, 1, false },
        { "dismissed", hosted.slot, false, { -1 }, { true }, false, 1, false },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each row needs preferences of its own: "Remove with the box ticked" stores true, which
        // would otherwise silence the alert that the following Cancel row expects.
        const ScopedPreferenceStore preferences;
        if (each.skipStored)
            PreferenceStore::shared().setValue("skipRemovePluginWarning", true);
        // confirmRemove receives only the slot, so the presenter has to exist before the call.
        RecordingAlertPresenter presenter(each.answers, each.checkBox);
        EXPECT_EQ(confirmRemove(*each.slot), each.confirmed);
        EXPECT_EQ(presenter.alerts.size(), each.alerts);
        // A key that was never written reads as false, so cancelled rows pass without a stored
        // value.
        EXPECT_EQ(AppSettings::readBool("skipRemovePluginWarning").value_or(false), each.skipAfter);
    }

    // The table only counts alerts; this last run cancels one to inspect its wording, button order
    // and the initial state of its check box.
    const ScopedPreferenceStore preferences;
    RecordingAlertPresenter presenter({ 1 });
    confirmRemove(*hosted.slot);
    ASSERT_EQ(presenter.alerts.size(), 1U);
    const Alert& alert = presenter.alerts.front();
    EXPECT_EQ(alert.style, Alert::Style::warning);
    EXPECT_EQ(alert.message, "Remove Scripted?");
    EXPECT_EQ(alert.informativeText, "This can't be undone.");
    EXPECT_EQ(alert.buttons, (QStringList { "Remove", "Cancel" }));
    ASSERT_TRUE(alert.checkBox);
    EXPECT_EQ(alert.checkBox->title, "Don't show this message again");
    EXPECT_FALSE(alert.checkBox->isChecked);
}
