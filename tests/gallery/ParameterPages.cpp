// Gallery pages of the parameter views: knobs in every state, knob cards lit,
// unlit, highlighted, with LFO badges, under a drag and without frame, and
// control cards in a group panel.

#include "app/parameters/KnobCardRules.h"
#include "app/theme/ThemeColors.h"
#include "gallery/GalleryPage.h"
#include "ui/parameters/ControlCard.h"
#include "ui/parameters/ControlGroupPanel.h"
#include "ui/parameters/KnobCard.h"
#include "ui/parameters/KnobView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>

namespace ParameterPages {

// Draws knobs and cards from tables: a row of plain values becomes a live view with constant
// bindings, placed in the grid under its caption. Table entries are positional and leave out
// trailing fields, so the order of the fields in KnobState and CardState is part of every table,
// and a field added in the middle would shift the values after it. makeKnob also supplies the
// knobs inside the control cards.
struct KnobState {
    const char* caption;
    double value;
    double lower = 0;
    double upper = 1;
    std::optional<double> amount = std::nullopt;
    bool bipolar = false;
    const char* text = nullptr; // none: two decimals
    KnobView::ColorSlot slot = KnobView::ColorSlot::accent;
};

KnobView* makeKnob(GalleryContext& context, const KnobState& state, QSize size)
{
    auto* knob = new KnobView(context.colors);
    // Starts without modulation; the two modulation bindings are filled below only when the state
    // has an amount.
    KnobBindings bindings { Binding<double>::constant(state.value), state.lower, state.upper, std::nullopt, {}, {} };
    // Tests whether an amount is present, not its value: "ring 0" passes 0.0 and still gets its
    // bindings, while {} in a table means no modulation at all.
    if (state.amount) {
        bindings.modulationAmount = Binding<double>::constant(*state.amount);
        bindings.modulationBipolar = Binding<bool>::constant(state.bipolar);
    }
    knob->setBindings(std::move(bindings));
    // Without a text the knob keeps its own number format.
    if (state.text) {
        const QString text = QString::fromUtf8(state.text);
        // Captures the string by value, because the knob calls this long after the function has
        // returned.
        knob->setValueText([text] { return text; });
    }
    knob->setColorSlot(state.slot);
    knob->setFixedSize(size);
    return knob;
}

std::unique_ptr<QWidget> makeKnobsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // The first row goes past both ends of the range and includes one of no width, 3 to 3. The
    // second covers modulation: "clipped +0.5" reaches 0.8 + 0.5 = 1.3, beyond the upper end of 1.
    // The third tries texts of different widths.
    const std::vector<std::vector<KnobState>> rows {
        {
            { "0", 0 },
            { "0.5", 0.5 },
            { "1", 1 },
            { "1.4 (above)", 1.4 },
            { "-0.3 (below)", -0.3 },
            { "empty range", 3, 3, 3 },
            { "evolve", 0.35, 0, 1, {}, false, nullptr, KnobView::ColorSlot::evolve },
        },
        {
            { "ring +0.3", 0.5, 0, 1, 0.3 },
            { "ring -0.3", 0.5, 0, 1, -0.3 },
            { "bipolar 0.25", 0.5, 0, 1, 0.25, true },
            { "clipped +0.5", 0.8, 0, 1, 0.5 },
            { "bipolar 1", 0.3, 0, 1, 1, true },
            { "ring 0", 0.5, 0, 1, 0.0 },
            { "ring, empty", 0, 0, 1, 0.2 },
        },
        {
            { "\"440 Hz\"", 0.6, 0, 1, {}, false, "440 Hz" },
            { "\"-12.5 dB\"", 0.2, 0, 1, {}, false, "-12.5 dB" },
            { "\"15.00 kHz\"", 0.9, 0, 1, {}, false, "15.00 kHz" },
            { "too long", 0.4, 0, 1, {}, false, "Bandpass resonant" },
            { "\"C#3\"", 0.45, 0, 1, 0.1, false, "C#3" },
            { "\"88.88\"", 0.88, 0, 1, {}, false, "88.88" },
            { "\"11.11\"", 0.11, 0, 1, {}, false, "11.11" },
        },
    };
    int row = 0;
    for (const std::vector<KnobState>& states : rows) {
        int column = 0;
        for (const KnobState& state : states) {
            page.grid->addWidget(galleryCaption(QString::fromUtf8(state.caption)), row, column, Qt::AlignHCenter);
            page.grid->addWidget(makeKnob(context, state, { 58, 58 }), row + 1, column, Qt::AlignHCenter);
            ++column;
        }
        // Each table row takes two grid rows, captions and knobs, so the three start at 0, 2 and 4
        // and the larger knobs follow at 6.
        row += 2;
    }
    // Larger knobs, and one in an area wider than high (drawn at its left).
    page.grid->addWidget(galleryCaption(QStringLiteral("120 pt, ring")), row, 0, 1, 2);
    // makeKnob doesn't read the caption, so it is left empty here. The spans of 2, 3 and 2 columns
    // add up to the seven columns used above.
    page.grid->addWidget(makeKnob(context, { "", 0.62, 0, 1, 0.2, true }, { 120, 120 }), row + 1, 0, 1, 2);
    page.grid->addWidget(galleryCaption(QStringLiteral("200 pt")), row, 2, 1, 3);
    page.grid->addWidget(makeKnob(context, { "", 0.5, 0, 1 }, { 200, 200 }), row + 1, 2, 1, 3);
    page.grid->addWidget(galleryCaption(QStringLiteral("100 × 40 area")), row, 5, 1, 2);
    // The 200 point knob beside it makes this row high; aligned to the top, the low area stays
    // right under its caption.
    page.grid->addWidget(makeKnob(context, { "", 0.75, 0, 1 }, { 100, 40 }), row + 1, 5, 1, 2, Qt::AlignTop);
    return std::move(page.page);
}

// The defaults describe an unlit card with a frame and no LFO. lfoIndex counts from 0, so 0 is the
// card captioned LFO1 and 7 is LFO8; an empty one is not the same as 0.
struct CardState {
    const char* caption;
    const char* title = "Cutoff";
    bool hasFrame = true;
    bool isSelected = false;
    bool isHighlighted = false;
    std::optional<int> lfoIndex = std::nullopt;
    double amount = 0.3;
    bool bipolar = false;
    bool isDropTargeted = false;
    const char* text = "1.20 kHz";
    double value = 0.55;
};

KnobCard* makeCard(GalleryContext& context, const CardState& state)
{
    KnobCard::Fields fields;
    fields.title = QString::fromUtf8(state.title);
    fields.hasFrame = state.hasFrame;
    fields.isHighlighted = state.isHighlighted;
    fields.value = Binding<double>::constant(state.value);
    // Copied into the lambda for the same reason as a knob's text: the card outlives the state it
    // was made from.
    const QString text = QString::fromUtf8(state.text);
    fields.valueText = [text] { return text; };
    fields.isSelected = Binding<bool>::constant(state.isSelected);
    fields.lfoIndex = state.lfoIndex;
    fields.lfoAmount = Binding<double>::constant(state.amount);
    fields.lfoBipolar = Binding<bool>::constant(state.bipolar);
    // Nothing is ever dropped on these cards, so the handler is empty.
    fields.onDropLFO = [](int) {};
    auto* card = new KnobCard(context.colors, std::move(fields));
    // One narrow width for all cards makes the longer titles wrap or be cut, as their captions
    // say.
    card->setFixedWidth(110);
    if (state.isDropTargeted) {
        // A real drag enter, as an LFO tab's drag would send.
        QMimeData data;
        data.setText(KnobCardRules::lfoPayload(2));
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        // Handled before it returns, so the event and its data may go out of scope right after. No
        // leave or drop follows, which keeps the hover look on the card.
        QApplication::sendEvent(card, &enter);
    }
    return card;
}

std::unique_ptr<QWidget> makeCardsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // The first row varies frame, selection, highlight and drop hover with the same title; the
    // second varies the LFO and the lengths of title and value. Where lfoIndex is {}, the amount
    // of 0 after it just fills the position.
    const std::vector<std::vector<CardState>> rows {
        {
            { "lit", "Cutoff", true, true },
            { "unlit", "Cutoff", true, false },
            { "highlighted, lit", "Cutoff", true, true, true },
            { "highlighted, unlit", "Cutoff", true, false, true },
            { "drop hover", "Cutoff", true, false, false, {}, 0, false, true },
            { "without frame", "Cutoff", false },
        },
        {
            { "LFO1, lit", "Resonance", true, true, false, 0, 0.3, false, false, "0.42", 0.42 },
            { "LFO8, bipolar", "Resonance", true, false, false, 7, 0.2, true, false, "0.42", 0.42 },
            { "LFO3, no frame", "Pitch", false, false, false, 2, -0.25, false, false, "+7 st", 0.7 },
            { "two-line title", "Feedback Amount Left", true, true, false, {}, 0, false, false, "35 %", 0.35 },
            { "title cut", "Delay Time Left Channel Offset Modulation", true, false, false, {}, 0, false, false,
                "250 ms", 0.25 },
            { "LFO8, long value", "Gain", true, true, false, 7, 0.5, false, false, "-12.5 dB", 0.8 },
        },
    };
    int row = 0;
    for (const std::vector<CardState>& states : rows) {
        int column = 0;
        for (const CardState& state : states) {
            page.grid->addWidget(galleryCaption(QString::fromUtf8(state.caption)), row, column);
            page.grid->addWidget(makeCard(context, state), row + 1, column, Qt::AlignTop);
            ++column;
        }
        // Two grid rows for each table row again, so the group panels below start at row 4.
        row += 2;
    }

    // Control cards with titles of one and two lines, in a group panel.
    page.grid->addWidget(galleryCaption(QStringLiteral("control cards in a group panel")), row, 0, 1, 6);
    auto* panel = new ControlGroupPanel;
    // Values run from 0.1 to the full 1, and the titles from one short word to one too long for
    // its card.
    const std::pair<const char*, double> controls[] = {
        { "Feedback", 0.3 },
        { "Max Feedback Iterations", 0.6 },
        { "Loop", 1 },
        { "Crossfade Length Between Loops Overlong", 0.1 },
    };
    for (const auto& [title, value] : controls)
        panel->addCard(new ControlCard(QString::fromUtf8(title), makeKnob(context, { "", value }, { 58, 58 })));
    // Four columns here and two for the narrow panel share the six columns of the cards above.
    page.grid->addWidget(panel, row + 1, 0, 1, 4);
    // The narrowest panel, with one card.
    auto* narrow = new ControlGroupPanel;
    // The colour slot is the last field, so all those before it have to be written out to reach
    // it.
    narrow->addCard(new ControlCard(QStringLiteral("Deviation"),
        makeKnob(context, { "", 0.4, 0, 1, {}, false, nullptr, KnobView::ColorSlot::evolve }, { 58, 58 })));
    // Alignment keeps the panel at its own size; without it the grid would stretch it over both
    // columns and it would no longer be the narrowest.
    page.grid->addWidget(narrow, row + 1, 4, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    return std::move(page.page);
}

// These constants exist for their initialisation, which registers the pages before main's work
// begins; the strings are the names the gallery gets them by.
const bool knobsRegistered = registerGalleryPage(QStringLiteral("parameters-knobs"), &makeKnobsPage);
const bool cardsRegistered = registerGalleryPage(QStringLiteral("parameters-cards"), &makeCardsPage);

} // namespace ParameterPages
