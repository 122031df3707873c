// A plug-in whose names and vendor hold line breaks, escape characters,
// right-to-left overrides and unpaired surrogates, followed from the scan
// through the picker to the cards of its parameters: every text reads on one
// line, without controls, as the plug-in's words in their order.

#include "MainWindowTestSupport.h"

#include "catalogue/HelperProcess.h"
#include "catalogue/PluginCatalogue.h"
#include "chain/ModuleStore.h"
#include "chain/PluginModuleInstance.h"
#include "ui/chain/PluginPickerPresenter.h"
#include "ui/layout/PanelColumns.h"
#include "ui/chain/PluginPickerView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/ParametersAreaView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include "support/VST3TestInstrument.h"
#include "support/WaitForTask.h"

#include <QTest>

#include <filesystem>
#include <map>

namespace {

// Copies the test bundle into a folder of its own and gives the main window a picker fed from this
// fixture's registry, so that the scan in the test and the picker's rows draw on the same records.
class PluginTextsTest : public MainWindowFixture {
protected:
    QTemporaryDir plugins;
    // Declared before the registry, which is given its address: members are built in this order
    // and destroyed in reverse.
    PreferenceStore registryStore;
    PluginRegistry registry { &registryStore };
    const ScopedVST3Makers makers;

    // Stands in for the base class's SetUp, which is not called: the window is made here, once,
    // with changed options.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid() && plugins.isValid());
        std::error_code error;
        // A VST3 bundle is a directory, hence the recursive copy; the error code turns a failure
        // into a test message instead of an exception.
        std::filesystem::copy(TIDEWHELK_TEST_VST3_DIR "/HostileTexts.vst3",
            plugins.filePath(QStringLiteral("HostileTexts.vst3")).toStdString(),
            std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        MainWindow::Options options = quietOptions();
        // The quiet hook is moved into the new one and runs first, so the picker's descriptors set
        // after it are the ones that hold.
        options.adjustState = [this, quiet = std::move(options.adjustState)](MainState::Setup& setup) {
            quiet(setup);
            // Reads the registry at the time of the call, which matters as the window exists
            // before the test scans.
            setup.pickerDescriptors
                = [this](PluginDescriptor::Kind kind) { return availablePluginDescriptors(kind, registry, { plugins.path() }); };
        };
        makeWindow(std::move(options));
    }
};

} // namespace

TEST_F(PluginTextsTest, HostileNamesAndVendorReadCleanlyInTheRegistryThePickerAndTheCards)
{
    ScanSetup setup;
    setup.vst3Folders = { plugins.path() };
    setup.runHelper = [](const std::vector<std::string>& arguments, const HelperEnvironment& environment, double timeout) {
        return runHelperProgram(TIDEWHELK_EXECUTABLE, arguments, environment, timeout);
    };
    waitForTask(registry.scan(setup));

    // The registry: the class without a readable name goes by its bundle's, and
    // the class vendor that cannot be read gives way to the factory's.
    std::map<std::string, std::string> vendors;
    // Keyed by name, so the order of the scan does not matter, and the comparison below fails on a
    // missing, an extra or a misread name alike.
    for (const PluginRecord& record : registry.records()) {
        if (record.format != PluginRecord::Format::vst3)
            continue;
        EXPECT_EQ(record.status, PluginRecord::Status::ok) << record.name << ": " << record.reason.value_or("");
        vendors[record.name] = record.vendor;
    }
    const std::map<std::string, std::string> expected {
        { "Two Lines Effect", "Shifty Sounds Works" },
        { "HostileTexts", "Shifty Sounds Works" },
    };
    EXPECT_EQ(vendors, expected);

    // The picker.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    PluginPickerView* picker = window->pluginPicker().sheet(PluginDescriptor::Kind::effect);
    ASSERT_NE(picker, nullptr);
    std::map<std::string, std::string> rows;
    std::optional<int> effectRow;
    for (int row = 0; row < picker->model().rowCount(); ++row) {
        const QModelIndex index = picker->model().index(row);
        const QString name = picker->model().data(index, PluginPickerModel::nameRole).toString();
        if (name == "Two Lines Effect")
            effectRow = row;
        // The picker can list built-in modules too; only the VST3 rows are compared.
        if (picker->model().pluginAt(row).format == PluginDescriptor::Format::vst3)
            rows[name.toStdString()] = picker->model().data(index, PluginPickerModel::manufacturerRole).toString().toStdString();
    }
    const std::map<std::string, std::string> shown {
        { "Two Lines Effect", "Shifty Sounds Works" },
        { "HostileTexts", "Shifty Sounds Works" },
    };
    EXPECT_EQ(rows, shown);
    ASSERT_TRUE(effectRow);

    // The cards: titles, and a value text that is the title itself; the title
    // that cannot be read is "Parameter".
    picker->model().choose(*effectRow);
    std::shared_ptr<PluginModuleInstance> slot;
    // The choice does not wait for the plug-in to load; the slot counts as ready once it has a
    // backend, for which up to 30 seconds are allowed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& candidate : state().moduleStore().plugins())
                if (candidate->backend())
                    slot = candidate;
            return slot != nullptr;
        },
        30'000));
    // The cards read below are those of the selected module; pending events are processed first so
    // that the grid is up to date.
    state().chainPanel().setSelectedModuleID(slot->id());
    auto* area = qobject_cast<ParametersAreaView*>(window->panels().panel(Panel::parameters));
    ASSERT_TRUE(area && area->parameterPanel()->content());
    QCoreApplication::processEvents();
    std::map<std::string, std::string> cards;
    // A card without a value text function is noted with an empty string. Cards sharing a title
    // fall into one entry, so the counts below tell presence.
    for (KnobCard* card : area->parameterPanel()->content()->grid()->liveCards())
        cards[card->fields().title.toStdString()]
            = card->fields().valueText ? card->fields().valueText().toStdString() : std::string();
    EXPECT_EQ(cards.count("Wet Dry Mix"), 1u);
    EXPECT_EQ(cards.count("Parameter"), 1u);
    ASSERT_EQ(cards.count("Shown As Text"), 1u);
    EXPECT_EQ(cards["Shown As Text"], "Shown As Text");
    // Saves a picture of the window only when the variable names a folder; no check depends on it.
    if (const QByteArray shots = qgetenv("TIDEWHELK_SHOTS_DIR"); !shots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/plugin-texts-cards.png"));
}
