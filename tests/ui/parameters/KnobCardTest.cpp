/*
 * Drives one KnobCard with mouse and drag events and checks how it shares them with the knob
 * inside it. CardWindow builds the card over plain variables: the card reads and writes them
 * through bindings, and the test looks at them afterwards. CardOptions settles what the card has
 * before the window is built. Drags on the knob change the value or the LFO amount, plain clicks
 * toggle the frame's flag, and text drags connect an LFO. Drop and menu closures may run after the
 * event has returned, so tests wait for them.
 */
#include "ParametersTestSupport.h"
#include "ui/theme/ThemeTestSupport.h"

#include "app/parameters/KnobCardRules.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "core/PreferenceStore.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"
#include "ui/parameters/LFOBadge.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QVBoxLayout>

#include <memory>

namespace {

// The setters return the object itself, so options chain in one expression, as in
// CardOptions().withDefault(0.1).withLFO(0). Left alone, it means a framed card that takes drops,
// with no default value and no LFO.
struct CardOptions {
    bool hasFrame = true;
    std::optional<double> defaultValue;
    std::optional<int> lfoIndex;
    bool takesDrops = true;

    CardOptions& withoutFrame()
    {
        hasFrame = false;
        return *this;
    }
    CardOptions& withDefault(double value)
    {
        defaultValue = value;
        return *this;
    }
    CardOptions& withLFO(int index)
    {
        lfoIndex = index;
        return *this;
    }
    CardOptions& refusingDrops()
    {
        takesDrops = false;
        return *this;
    }
};

// A framed card in a shown window, bound to plain state.
struct CardWindow {
    ScopedPreferenceStore preferences;
    ThemeColors colors { preferences.store() };
    double value = 0.5;
    bool isSelected = false;
    // Counts writes of the flag, not its state: two toggles leave isSelected as it was but count
    // 2.
    int toggles = 0;
    double amount = 0.25;
    bool bipolar = false;
    std::vector<int> drops;
    // Declared after the variables that the card's bindings refer to, so the window and the card
    // in its layout are destroyed before them.
    QWidget window;
    KnobCard* card = nullptr;

    explicit CardWindow(const CardOptions& options = CardOptions())
    {
        registerThemeFonts();
        card = new KnobCard(colors, fields(options));
        auto* layout = new QVBoxLayout(&window);
        // Room above the card for upward drags.
        layout->setContentsMargins(10, 200, 10, 10);
        layout->addWidget(card);
        layout->addStretch();
        window.resize(140, 360);
        window.show();
        // EXPECT and not ASSERT, because a fatal assertion returns from its function in a way a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    KnobCard::Fields fields(const CardOptions& options)
    {
        KnobCard::Fields fields;
        fields.title = QStringLiteral("Cutoff");
        fields.hasFrame = options.hasFrame;
        fields.value = { [this] { return value; }, [this](double v) { value = v; } };
        fields.defaultValue = options.defaultValue;
        if (options.hasFrame) {
            fields.isSelected = { [this] { return isSelected; },
                [this](bool selected) {
                    isSelected = selected;
                    ++toggles;
                } };
        }
        fields.lfoIndex = options.lfoIndex;
        fields.lfoAmount = Binding<double> { [this] { return amount; }, [this](double a) { amount = a; } };
        fields.lfoBipolar = Binding<bool> { [this] { return bipolar; }, [this](bool b) { bipolar = b; } };
        if (options.takesDrops) {
            // As the tracked cards do: record the connection, then show it.
            fields.onDropLFO = [this, connected = options](int index) mutable {
                drops.push_back(index);
                connected.lfoIndex = index;
                // The local variable named fields hides the method, hence this->. setFields()
                // comes last because it replaces the fields this closure came from, and nothing
                // captured is used after it.
                card->setFields(this->fields(connected));
            };
        }
        return fields;
    }

    // Given in the card's coordinates, because the tests aim their pointer at the card and not at
    // the knob.
    QPointF knobCentre() const { return card->knob()->mapTo(card, card->knob()->rect().center()); }
};

TEST(KnobCard, aDragWithShiftFromHalfwayGoesFineWithoutAJump)
{
    CardWindow w;
    Pointer pointer(*w.card);
    const QPointF centre = w.knobCentre();
    // The press's Shift counts for nothing: only the moves' modifiers do.
    pointer.press(centre, Qt::ShiftModifier);
    // 150 points sweep the range of 1, so 30 points up add 0.2.
    pointer.move(centre + QPointF(0, -30));
    EXPECT_NEAR(w.value, 0.7, 1e-9);
    // Shift pressed: the drag rebases here, the value stays.
    pointer.move(centre + QPointF(0, -60), Qt::ShiftModifier);
    EXPECT_NEAR(w.value, 0.7, 1e-9);
    // With Shift a point counts a tenth: 30 points from the new base add 0.02. Without it, the 15
    // points from -105 to -120 below add 0.1.
    pointer.move(centre + QPointF(0, -90), Qt::ShiftModifier);
    EXPECT_NEAR(w.value, 0.72, 1e-9);
    // Shift released: rebased again, then coarse.
    pointer.move(centre + QPointF(0, -105));
    EXPECT_NEAR(w.value, 0.72, 1e-9);
    pointer.move(centre + QPointF(0, -120));
    EXPECT_NEAR(w.value, 0.82, 1e-9);
    pointer.release(centre + QPointF(0, -120), Qt::ShiftModifier);
    EXPECT_NEAR(w.value, 0.82, 1e-9);
    EXPECT_EQ(w.toggles, 0); // a drag never toggles the frame
}

TEST(KnobCard, altAtTheFirstMoveDragsTheAmount)
{
    CardWindow w(CardOptions().withLFO(1));
    Pointer pointer(*w.card);
    const QPointF centre = w.knobCentre();
    pointer.press(centre);
    pointer.move(centre + QPointF(0, -15), Qt::AltModifier);
    // Alt is gone by now, but the first move has settled the target. The amount moves at twice the
    // value's rate, so the 30 points since the press add 0.4 to 0.25.
    pointer.move(centre + QPointF(0, -30));
    pointer.release(centre + QPointF(0, -30));
    EXPECT_NEAR(w.amount, 0.65, 1e-9);
    EXPECT_EQ(w.value, 0.5);
}

TEST(KnobCard, aReleaseWithoutTravelIsAClickAndTwoPointsAreADrag)
{
    // Two points of travel make a drag, sideways as well as up, and coming back does not turn it
    // into a click again. Half a point is still a click and must not add its 0.5 / 150 to the
    // value. The release position counts like a move: two points up without one still add 2 / 150,
    // about 0.0133.
    const struct {
        const char* name;
        std::vector<QPointF> moves; // from the knob's centre
        QPointF release; // from the knob's centre
        int toggles;
        double value;
    } cases[] = {
        { "no travel", {}, { 0, 0 }, 1, 0.5 },
        { "half a point", { { 0, -0.5 } }, { 0, -0.5 }, 1, 0.5 },
        { "two points up", { { 0, -2 } }, { 0, -2 }, 0, 0.5 + 2.0 / 150 },
        { "two points sideways and back", { { 2, 0 }, { 0, 0 } }, { 0, 0 }, 0, 0.5 },
        { "released two points up without a move", {}, { 0, -2 }, 0, 0.5 + 2.0 / 150 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardWindow w;
        Pointer pointer(*w.card);
        const QPointF centre = w.knobCentre();
        pointer.press(centre);
        for (const QPointF& move : c.moves)
            pointer.move(centre + move);
        pointer.release(centre + c.release);
        EXPECT_EQ(w.toggles, c.toggles);
        EXPECT_NEAR(w.value, c.value, 1e-9);
    }
}

// Counts the double clicks Qt makes of quick second presses.
class DoubleClickCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::MouseButtonDblClick ? 1 : 0;
        return false;
    }
};

TEST(KnobCard, twoQuickClicksToggleTwice)
{
    CardWindow w;
    DoubleClickCounter counter;
    qApp->installEventFilter(&counter);
    Pointer pointer(*w.card);
    // Qt delivers the second press of a quick pair as a double click instead of a press, so a card
    // that handled presses alone would miss one toggle.
    pointer.doubleClick(w.knobCentre());
    EXPECT_EQ(w.toggles, 2);
    EXPECT_FALSE(w.isSelected);
    // On the card's frame, below the title.
    pointer.doubleClick(QPointF(w.card->width() / 2.0, w.card->height() - 3));
    EXPECT_EQ(w.toggles, 4);
    qApp->removeEventFilter(&counter);
    // At least 2, because a filter on the application can see the same double click at more than
    // one object.
    EXPECT_GE(counter.count, 2); // Qt did make double clicks of them
}

TEST(KnobCard, aClickInTheKnobsCornerBelongsToTheCard)
{
    CardWindow w(CardOptions().withDefault(0.1));
    Pointer pointer(*w.card);
    // This point is inside the knob's rectangle but outside the part that answers the mouse. If
    // the knob took the drag below, its 20 points would add about 0.133 to the value.
    const QPointF corner = w.card->knob()->mapTo(w.card, QPointF(3, 3));
    pointer.click(corner);
    EXPECT_EQ(w.toggles, 1);
    // A drag from the corner is the card's too: the knob does not move.
    pointer.press(corner);
    pointer.move(corner + QPointF(0, -20));
    pointer.release(corner + QPointF(0, -20));
    EXPECT_EQ(w.value, 0.5);
    EXPECT_EQ(w.toggles, 1);
}

TEST(KnobCard, theKnobsModifierClicksLeaveTheLitFlag)
{
    CardWindow w(CardOptions().withDefault(0.1).withLFO(0));
    Pointer pointer(*w.card);
    // Control sets the default of 0.1, and Alt with Shift flips the LFO's polarity; both belong to
    // the knob. Shift alone means nothing to it, so that click reaches the card and toggles the
    // flag.
    pointer.click(w.knobCentre(), Qt::ControlModifier);
    EXPECT_EQ(w.value, 0.1);
    pointer.click(w.knobCentre(), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(w.bipolar);
    EXPECT_EQ(w.toggles, 0);
    pointer.click(w.knobCentre(), Qt::ShiftModifier);
    EXPECT_EQ(w.toggles, 1);
}

TEST(KnobCard, aCardWithoutFrameChangesNothingOnAClick)
{
    CardWindow w(CardOptions().withoutFrame());
    Pointer pointer(*w.card);
    pointer.click(w.knobCentre());
    pointer.click(QPointF(5, 5));
    EXPECT_FALSE(w.isSelected);
    EXPECT_EQ(w.toggles, 0);
    EXPECT_EQ(w.card->helpText(), QString());
    EXPECT_EQ(w.card->frameOutline().style(), Qt::NoPen);
}

// A plain-text drag over `card`, dropped or left.
struct TextDrag {
    // Kept as a member because the drag events hold a bare pointer to it and do not own it.
    QMimeData data;
    explicit TextDrag(const QString& text) { data.setText(text); }

    bool enter(QWidget& card)
    {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&card, &event);
        return event.isAccepted();
    }
    bool move(QWidget& card)
    {
        QDragMoveEvent event(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&card, &event);
        return event.isAccepted();
    }
    void leave(QWidget& card)
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(&card, &event);
    }
    bool drop(QWidget& card)
    {
        QDropEvent event(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&card, &event);
        return event.isAccepted();
    }
};

TEST(KnobCard, droppingAnLFOShowsItsBadge)
{
    CardWindow w;
    EXPECT_FALSE(w.card->lfoBadge()->isVisible());
    TextDrag drag(QStringLiteral("lfo:2"));
    EXPECT_TRUE(drag.enter(*w.card));
    EXPECT_TRUE(w.card->isDropTargeted());
    EXPECT_EQ(w.card->frameOutline().color(), w.colors.modulation());
    EXPECT_EQ(w.card->frameOutline().widthF(), 1.3);
    EXPECT_TRUE(drag.move(*w.card));
    EXPECT_TRUE(drag.drop(*w.card));
    EXPECT_FALSE(w.card->isDropTargeted());
    // The card may call the closure after the drop event has returned, so the test waits up to a
    // second for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.drops.empty(); }, 1000));
    EXPECT_EQ(w.drops, std::vector<int> { 2 });
    EXPECT_TRUE(w.card->lfoBadge()->isVisible());
    // The dropped index counts from 0 and the badge from 1, so "lfo:2" shows LFO3.
    EXPECT_EQ(w.card->lfoBadge()->text(), QStringLiteral("LFO3"));
    EXPECT_EQ(w.card->helpText(), KnobCardRules::helpText(true, true, false));
    // The badge sits 5 pt in from the top right corner, over the card.
    EXPECT_EQ(w.card->lfoBadge()->geometry().topRight(), QPoint(w.card->width() - 6, 5));
}

TEST(KnobCard, otherTextsAreDroppedWithoutEffect)
{
    CardWindow w;
    // The prefix has to be in lower case, 8 and -1 are outside the accepted indexes, and the
    // number of 25 digits does not fit an int. Entering is accepted even so, because it does not
    // depend on what the text says.
    for (const char* text : { "LFO:2", "lfo:x", "lfo:8", "lfo:-1", "lfo:1234567890123456789012345", "hello" }) {
        TextDrag drag(QString::fromLatin1(text));
        EXPECT_TRUE(drag.enter(*w.card)) << text;
        drag.drop(*w.card);
    }
    // A closure queued by one of the drops would run here; without this step the check for no
    // drops could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.drops.empty());
    EXPECT_FALSE(w.card->lfoBadge()->isVisible());
}

TEST(KnobCard, aCardWithoutDropClosureShowsTheHoverButRefusesTheDrop)
{
    CardWindow w(CardOptions().refusingDrops());
    TextDrag drag(QStringLiteral("lfo:2"));
    EXPECT_TRUE(drag.enter(*w.card)); // tracked, for the outline
    EXPECT_TRUE(w.card->isDropTargeted());
    EXPECT_EQ(w.card->frameOutline().color(), w.colors.modulation());
    EXPECT_FALSE(drag.move(*w.card));
    drag.leave(*w.card);
    EXPECT_FALSE(w.card->isDropTargeted());
    EXPECT_FALSE(drag.drop(*w.card));

    // Drags of other kinds are not tracked at all.
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("png"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &image, Qt::LeftButton, {});
    QApplication::sendEvent(w.card, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(w.card->isDropTargeted());
}

TEST(KnobCard, outlineAndBackgroundFollowTheState)
{
    CardWindow w;
    // Pixel 0 lies on the outline and pixel 4 inside it. Each call renders the card again, so it
    // shows the state at that moment.
    const auto edge = [&] { return w.card->grab().toImage().pixelColor(0, w.card->height() / 2); };
    const auto inside = [&] { return w.card->grab().toImage().pixelColor(4, w.card->height() / 2); };
    EXPECT_TRUE(sameColor(edge(), ThemePalette::line));
    EXPECT_EQ(w.card->frameOutline().widthF(), 1.0);
    EXPECT_TRUE(sameColor(inside(), ThemePalette::control));

    // The flag changes behind the card's back, so the card has to be told to read it again.
    w.isSelected = true;
    w.card->refresh();
    EXPECT_TRUE(sameColor(edge(), w.colors.accent()));
    EXPECT_EQ(w.card->frameOutline().widthF(), 1.3);

    // The flag is still set here: the colour of a drop target goes before the accent.
    TextDrag drag(QStringLiteral("lfo:0"));
    drag.enter(*w.card);
    EXPECT_TRUE(sameColor(edge(), w.colors.modulation()));
    drag.leave(*w.card);

    KnobCard::Fields highlighted = w.card->fields();
    highlighted.isHighlighted = true;
    w.card->setFields(highlighted);
    EXPECT_TRUE(sameColor(inside(), ThemePalette::white30));
}

TEST(KnobCard, contextMenuOffersItsClosuresInOrder)
{
    CardWindow w(CardOptions().withLFO(4));
    std::vector<QString> calls;
    KnobCard::Fields fields = w.card->fields();
    fields.onRemoveLFO = [&] { calls.push_back(QStringLiteral("remove LFO")); };
    fields.onRemove = [&] { calls.push_back(QStringLiteral("remove")); };
    w.card->setFields(fields);
    std::unique_ptr<QMenu> menu = w.card->makeContextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Remove LFO"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Remove"));
    // Triggered against the menu's order, which shows that each action runs its own closure and
    // that the calls keep the order of the triggers.
    menu->actions()[1]->trigger();
    menu->actions()[0]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 1000));
    EXPECT_EQ(calls, (std::vector<QString> { QStringLiteral("remove"), QStringLiteral("remove LFO") }));

    // onRemoveLFO is still set but is not offered without an LFO. With onRemove gone too there is
    // nothing to show, and the result is null, not an empty menu.
    fields.lfoIndex.reset();
    fields.onRemove = nullptr;
    w.card->setFields(fields);
    EXPECT_FALSE(w.card->makeContextMenu());
}

} // namespace
