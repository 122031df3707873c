/*
 * Opens the options menu on a press and writes each choice back through the options binding. The
 * menu's aboutToShow signal clears and refills it, so check marks and disabled sections match the
 * options at that opening. A choice does not use the values the menu was built from: it reads the
 * options again, changes its own field and writes the whole set back, so other fields changed
 * while the menu was open are kept.
 */
#include "ui/evolve/EvolveOptionsButton.h"

#include "app/evolve/EvolveControls.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"

#include <QActionGroup>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {

constexpr double chevronSize = 10;
constexpr double separatorInset = 5;

// One titled section of exclusive choices; the choice equal to the current
// value carries the check mark.
template <typename Value>
void addPicker(QMenu& menu, const QString& title, const std::vector<std::pair<Value, QString>>& choices,
    Value current, bool enabled, std::function<void(Value)> choose)
{
    menu.addSection(title)->setEnabled(enabled);
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    for (const auto& [value, text] : choices) {
        QAction* item = menu.addAction(text);
        item->setCheckable(true);
        // A current value that is not among the choices leaves the section without a check mark.
        item->setChecked(value == current);
        item->setEnabled(enabled);
        group->addAction(item);
        // Triggered comes from the user's choice and not from setChecked, so filling the menu
        // writes nothing. Both captures are copies, because the handler runs long after this call
        // has returned.
        QObject::connect(item, &QAction::triggered, &menu, [choose, value = value] { choose(value); });
    }
}

// Writes one field of the options as they are at the moment of the choice.
template <typename Value>
std::function<void(Value)> writer(const Binding<EvolveOptions>& options, void (*apply)(EvolveOptions&, Value))
{
    // The binding is copied into the closure, which outlives the reference passed in. Callers name
    // Value explicitly, since a lambda converts to the function pointer but cannot have Value
    // deduced from it.
    return [options, apply](Value value) {
        EvolveOptions changed = options.get();
        apply(changed, value);
        options.set(changed);
    };
}

} // namespace

EvolveOptionsButton::EvolveOptionsButton(Binding<EvolveOptions> options, std::function<bool()> isModeFixed, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , isModeFixed_(std::move(isModeFixed))
    , menu_(new QMenu(this))
{
    setToolTip(QStringLiteral("Evolve options"));
    setCursor(Qt::ArrowCursor);
    // Emitted just before the menu appears, which leaves time to rebuild it. Clearing deletes the
    // old items the menu owns, and their connections go with them.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        menu_->clear();
        fillMenu(*menu_, options_, isModeFixed_);
    });
}

void EvolveOptionsButton::fillMenu(QMenu& menu, const Binding<EvolveOptions>& options, std::function<bool()> isModeFixed)
{
    // This snapshot decides only the check marks and which sections are enabled.
    const EvolveOptions current = options.get();
    // Read again when an item is chosen: a run may add renders while the menu is open.
    const auto fixedNow = [isModeFixed] { return isModeFixed && isModeFixed(); };

    std::vector<std::pair<int, QString>> generations;
    for (const int count : EvolveOptions::allowedGenerations) {
        generations.emplace_back(
            count, count == 1 ? QStringLiteral("Evolve Once") : QStringLiteral("Auto Evolve x%1").arg(count));
    }
    addPicker<int>(menu, QStringLiteral("Auto Evolve"), generations, current.generations, true,
        writer<int>(options, [](EvolveOptions& changed, int count) { changed.generations = count; }));

    using Pick = EvolveOptions::Pick;
    // Disabling the section leaves the stored pick as it is, and its check mark still shows.
    addPicker<Pick>(menu, QStringLiteral("Continue from"),
        { { Pick::first, QStringLiteral("Auto Evolve First") }, { Pick::last, QStringLiteral("Auto Evolve Last") },
            { Pick::all, QStringLiteral("Auto Evolve All") } },
        current.pick, current.generations != 1,
        writer<Pick>(options, [](EvolveOptions& changed, Pick pick) { changed.pick = pick; }));

    std::vector<std::pair<int, QString>> samples;
    for (const int count : EvolveOptions::allowedSamples)
        samples.emplace_back(count, QStringLiteral("Render Samples %1").arg(count));
    addPicker<int>(menu, QStringLiteral("Render Samples"), samples, current.samples, true,
        writer<int>(options, [](EvolveOptions& changed, int count) { changed.samples = count; }));

    using Mode = EvolveOptions::Mode;
    std::vector<std::pair<Mode, QString>> modes;
    for (const Mode mode : EvolveOptions::allModes)
        modes.emplace_back(mode, label(mode));
    const std::function<void(Mode)> writeMode = writer<Mode>(options, [](EvolveOptions& changed, Mode mode) { changed.setMode(mode); });
    // The mode is tested twice: at filling, to disable the section, and at the choice, where a
    // mode that has become fixed in the meantime makes the choice do nothing.
    addPicker<Mode>(menu, QStringLiteral("Evolve Mode"), modes, current.mode(), !fixedNow(), [fixedNow, writeMode](Mode mode) {
        if (!fixedNow())
            writeMode(mode);
    });

    menu.addSeparator();
    // The options and the fixed state are both read when the item is chosen, and the reset is
    // worked out from the two together.
    QObject::connect(menu.addAction(QStringLiteral("Reset to Defaults")), &QAction::triggered, &menu,
        [options, fixedNow] { options.set(EvolveControls::resetOptions(options.get(), fixedNow())); });
}

QSize EvolveOptionsButton::sizeHint() const
{
    return { 24, 24 };
}

void EvolveOptionsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillRect(QRectF(0, separatorInset, 1, std::max(0.0, bounds.height() - 2 * separatorInset)),
        QColor(255, 255, 255, 64));
    const QRectF mark(bounds.center().x() - chevronSize / 2, bounds.center().y() - chevronSize / 2, chevronSize, chevronSize);
    paintSymbol(painter, QStringLiteral("chevron.down"), mark, Qt::white);
}

void EvolveOptionsButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Opens with its top left corner at the button's bottom left. Unlike exec, popup returns at
    // once, so the choice arrives later through the items' handlers.
    menu_->popup(mapToGlobal(QPoint(0, height())));
}
