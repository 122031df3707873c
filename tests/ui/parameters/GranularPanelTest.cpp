/*
 * Checks the Granular module's panel from the geometry of its keys up to the value in the backend.
 * The first tests put the octave keyboard over a plain integer, so clicks and painting are judged
 * without a module. The later ones load a Granular slot, change its Quantize value or its tracked
 * list, and look at what the panel makes of it. A note mask ties both halves together: bit n
 * stands for note n, and the slot's binding carries it to and from the backend.
 */
#include "ParametersTestSupport.h"
#include "chain/ChainTestSupport.h"
#include "support/WaitForTask.h"

#include "app/parameters/GranularPanelRules.h"
#include "app/parameters/OctaveKeyboardLayout.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "chain/PluginBackend.h"
#include "chain/PluginModuleInstance.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/GranularPanelView.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/OctaveKeyboardView.h"
#include "ui/parameters/ParameterPanelView.h"
#include "ui/parameters/TrackedParameterGrid.h"

#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GranularPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerThemeFonts(); }

    // The store comes before the colours built from it; members are destroyed in reverse, so it
    // also outlives them.
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
};

TEST_F(GranularPanelTest, KeyboardGeometryAt280Points)
{
    // Seven white keys share 280 points, 40 each, and one point of that is the gap: position 3
    // starts at 120 and is 39 wide.
    for (int position = 0; position < 7; ++position) {
        const QRectF key = OctaveKeyboardLayout::keyRect(OctaveKeyboardLayout::whiteKeys[static_cast<size_t>(position)], 280, 64);
        EXPECT_DOUBLE_EQ(key.x(), 40.0 * position);
        EXPECT_DOUBLE_EQ(key.width(), 39);
        EXPECT_DOUBLE_EQ(key.height(), 64);
    }
    // These black keys are 0.62 of a 40-point step wide and 0.62 of the height tall, 24.8 by
    // 39.68. They are centred on the gap between two white keys: 27.1 + 12.4 = 39.5 and 227.1 +
    // 12.4 = 239.5.
    const QRectF first = OctaveKeyboardLayout::keyRect(1, 280, 64);
    const QRectF last = OctaveKeyboardLayout::keyRect(10, 280, 64);
    EXPECT_NEAR(first.x(), 27.1, 1e-9);
    EXPECT_NEAR(last.x(), 227.1, 1e-9);
    EXPECT_NEAR(first.width(), 24.8, 1e-9);
    EXPECT_NEAR(first.height(), 39.68, 1e-9);
    EXPECT_EQ(OctaveKeyboardLayout::keyLabel(0), "Original");
    EXPECT_EQ(OctaveKeyboardLayout::keyLabel(11), "+11");
}

// Clicks at key centres, through the window, on a keyboard over a plain mask.
TEST_F(GranularPanelTest, KeyClicksSwitchOneBit)
{
    struct Case {
        const char* name;
        int mask;
        int note;
        bool enabled;
        int expected;
    };
    // A click flips the note's own bit and leaves the others: 4095 without bit 11 (2048) is 2047,
    // and 4097 with bit 6 (64) added is 4161. Bit 12 lies above the twelve notes and has to come
    // through a click untouched.
    const Case cases[] {
        { "mask 0, the left key", 0, 0, true, 1 },
        { "every key, +11", 4095, 11, true, 2047 },
        { "a black key over two white ones", 0, 1, true, 2 },
        { "bit 12 survives", 4096 | 1, 6, true, 4096 | 1 | 64 },
        { "disabled", 2741, 0, false, 2741 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is declared before the window because the keyboard's closures refer to it, and
        // the window deletes the keyboard first.
        int mask = c.mask;
        QWidget window;
        auto* keyboard = new OctaveKeyboardView(colors, { [&mask] { return mask; }, [&mask](int m) { mask = m; } }, &window);
        keyboard->setGeometry(0, 0, 280, 64);
        keyboard->setEnabled(c.enabled);
        window.resize(300, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(keyboard->key(c.note)->accessibleName(), OctaveKeyboardLayout::keyLabel(c.note));
        const QRectF key = OctaveKeyboardLayout::keyRect(c.note, 280, 64);
        // A white key is clicked low, below the black keys.
        const QPointF at = OctaveKeyboardLayout::isBlackKey[static_cast<size_t>(c.note)]
            ? key.center()
            : QPointF(key.center().x(), 56);
        Pointer(*keyboard).click(at);
        EXPECT_EQ(mask, c.expected);
    }
}

// What the keyboard paints at each key's middle (a white key low, below the
// black keys): the accent where its bit is set, else the key's own colour.
TEST_F(GranularPanelTest, LitKeysFollowTheLowTwelveBits)
{
    struct Case {
        const char* name;
        int mask;
        int lit; // the notes expected lit, as a mask
    };
    // 2741 is 2048 + 512 + 128 + 32 + 16 + 4 + 1, so bits 0, 2, 4, 5, 7, 9 and 11, the notes of
    // the white keys.
    const Case cases[] {
        { "nothing", 0, 0 },
        { "the major scale lights the white keys", 2741, 2741 },
        { "every key", 4095, 4095 },
        { "bit 12 is not shown", 4096 | 2, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int mask = c.mask;
        OctaveKeyboardView keyboard(colors, { [mask] { return mask; }, [](int) {} });
        keyboard.resize(280, 64);
        const QImage image = keyboard.grab().toImage();
        for (int note = 0; note < OctaveKeyboardLayout::noteCount; ++note) {
            SCOPED_TRACE(note);
            const bool black = OctaveKeyboardLayout::isBlackKey[static_cast<size_t>(note)];
            const QRectF key = OctaveKeyboardLayout::keyRect(note, 280, 64);
            const QPoint at = QPointF(key.center().x(), black ? key.center().y() : 56).toPoint();
            const QColor expected = OctaveKeyboardLayout::isLit(c.lit, note) ? colors.accent()
                : black                                                      ? ThemePalette::well
                                                                             : ThemePalette::controlRaised;
            EXPECT_EQ(image.pixelColor(at).rgb(), expected.rgb());
        }
    }
}

// A Granular slot whose list is the module's default one.
struct GranularSlot {
    GranularSlot()
    {
        waitForTask(slot->load(moduleDescriptor(ModuleType::granular, "Granular"), false));
    }
    void setQuantize(double normalized) const
    {
        // The value goes straight to the backend, past the panel, so a test calls refresh() before
        // it looks at the cards. The name has to be among the definitions, since the optional
        // index is dereferenced at once.
        slot->backend()->setNormalizedValue(*GranularPanelRules::definitionIndex("Quantize"), normalized);
    }
    std::shared_ptr<PluginModuleInstance> slot = std::make_shared<PluginModuleInstance>();
};

TEST_F(GranularPanelTest, QuantizeModeDimsScaleAndKeyboard)
{
    using GranularProcessor::Quantize;
    GranularSlot granular;
    GranularPanelView panel(colors, granular.slot);
    panel.resize(420, 900);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const std::optional<Binding<int>> mask = GranularPanelRules::customNotesMask(granular.slot);
    ASSERT_TRUE(mask.has_value());
    struct Case {
        double normalized;
        Quantize mode;
    };
    // The modes split as if the value were doubled and rounded: 0.24 gives 0.48 and stays off,
    // 0.25 gives 0.5 and goes up to scale, 1 gives 2, custom. The pair 0.24 and 0.25 pins the
    // lower edge.
    for (const Case c : { Case { 0, Quantize::off }, Case { 0.24, Quantize::off }, Case { 0.25, Quantize::scale },
             Case { 0.5, Quantize::scale }, Case { 1, Quantize::custom } }) {
        SCOPED_TRACE(c.normalized);
        granular.setQuantize(c.normalized);
        panel.refresh();
        EXPECT_EQ(GranularPanelRules::quantizeMode(*granular.slot), c.mode);
        // card() takes a section, a row and a place in the row, both counted from 0, and gives
        // null where no card stands.
        KnobCard* scale = panel.card("Tuning", 1, 1);
        ASSERT_NE(scale, nullptr);
        EXPECT_EQ(scale->fields().title, "Scale");
        EXPECT_EQ(scale->isEnabled(), c.mode == Quantize::scale);
        ASSERT_NE(panel.keyboard(), nullptr);
        EXPECT_EQ(panel.keyboard()->isEnabled(), c.mode == Quantize::custom);
        EXPECT_TRUE(panel.card("Tuning", 1, 0)->isEnabled());
        // A click on "+1" switches its bit only while quantizing to custom notes.
        mask->set(0);
        // The mask starts from 0 in each pass, so a switched bit 1 reads 2 and an ignored click
        // reads 0. The key is found from the keyboard's real size, which the panel's layout
        // decides.
        OctaveKeyboardView& keyboard = *panel.keyboard();
        Pointer(keyboard).click(OctaveKeyboardLayout::keyRect(1, keyboard.width(), keyboard.height()).center());
        EXPECT_EQ(mask->get(), c.mode == Quantize::custom ? 2 : 0);
    }
}

TEST_F(GranularPanelTest, CellsFollowTheTrackedList)
{
    GranularSlot granular;
    GranularPanelView panel(colors, granular.slot);
    EXPECT_EQ(panel.card("Playhead", 0, 2)->fields().title, "Scan");
    EXPECT_EQ(panel.card("Grains", 3, 2)->fields().title, "Width");
    EXPECT_EQ(panel.card("Grains", 0, 2), nullptr); // a row of two names

    // Untracking "Width" empties its cell only; of two entries with one name the first gets the cell.
    std::vector<TrackedParameter> list = granular.slot->trackedParameters();
    const auto width = std::find_if(list.begin(), list.end(), [](const TrackedParameter& p) { return p.name == "Width"; });
    ASSERT_NE(width, list.end());
    list.erase(width);
    // The twin copies the first entry but has another id and the opposite flag, so the flag read
    // from the card tells which of the two it is bound to.
    TrackedParameter twin = list.front();
    twin.id = 999;
    twin.isIncluded = !twin.isIncluded;
    list.push_back(twin);
    granular.slot->tracking().setTrackedParameters(list);
    EXPECT_EQ(panel.card("Grains", 3, 2), nullptr);
    // The neighbour keeps its own column: a missing name leaves a hole and does not shift the row.
    EXPECT_EQ(panel.card("Grains", 3, 1)->fields().title, "Envelope");
    EXPECT_EQ(panel.card("Playhead", 0, 0)->fields().isSelected.get(), list.front().isIncluded);
}

TEST_F(GranularPanelTest, MaskRoundTripsThroughTheBackend)
{
    GranularSlot granular;
    const std::optional<Binding<int>> mask = GranularPanelRules::customNotesMask(granular.slot);
    ASSERT_TRUE(mask.has_value());
    const auto id = static_cast<uint64_t>(*GranularPanelRules::definitionIndex("Custom Notes"));
    for (const int written : { 2741, 0, 4095 }) {
        // Each write has to raise the revision by exactly one and read back as the same integer,
        // although the backend holds a normalized double.
        const int revision = granular.slot->parameterRevision();
        mask->set(written);
        EXPECT_EQ(mask->get(), written);
        EXPECT_EQ(granular.slot->parameterRevision(), revision + 1);
    }
    mask->set(0);
    EXPECT_EQ(*granular.slot->backend()->normalizedValue(id), 0.0);
    // "Custom Notes" is never on the list.
    for (const TrackedParameter& tracked : granular.slot->trackedParameters())
        EXPECT_NE(tracked.name, "Custom Notes");

    // Without a backend: reads 0, a write only raises the revision.
    auto empty = std::make_shared<PluginModuleInstance>();
    // The binding exists even for a slot that was never loaded. One write takes the revision of a
    // new instance from 0 to 1.
    const Binding<int> bare = *GranularPanelRules::customNotesMask(empty);
    bare.set(2741);
    EXPECT_EQ(bare.get(), 0);
    EXPECT_EQ(empty->parameterRevision(), 1);
}

TEST_F(GranularPanelTest, ThePanelTakesTheGridsPlaceForGranularOnly)
{
    auto slot = std::make_shared<PluginModuleInstance>();
    PluginParameterPanelContent content(colors, slot, nullptr);
    EXPECT_EQ(content.grid()->granularPanel(), nullptr);
    // The content was built before the load and gets no call from the test afterwards, so it has
    // to notice the new module by itself.
    waitForTask(slot->load(moduleDescriptor(ModuleType::granular, "Granular"), false));
    EXPECT_NE(content.grid()->granularPanel(), nullptr);
    EXPECT_TRUE(content.grid()->liveCards().empty());
}

} // namespace
