// Gallery pages of the Evolve strip: the controls in their states (options
// at their defaults and changed, a fixed mode, Ctrl held over the button, a
// disabled button), the options menu, and the progress card of a run.

#include "app/theme/ThemeColors.h"
#include "engine/EvolveProgress.h"
#include "gallery/GalleryPage.h"
#include "support/SilentMainState.h"
#include "ui/evolve/AnimatedValue.h"
#include "ui/evolve/EvolveButton.h"
#include "ui/evolve/EvolveControlsView.h"
#include "ui/evolve/EvolveOptionsButton.h"
#include "ui/evolve/EvolveProgressOverlay.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>

namespace EvolvePages {

// A window state that lives as long as the page.
class StateHolder final : public QWidget {
public:
    // The views go before the state they show.
    ~StateHolder() override { qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly)); }

    // Members are destroyed before the QWidget base deletes its children, so without the
    // destructor above the views would still be alive once this state is gone.
    SilentMainState silent;
};

// One look of the controls: `set` gets the state and view of that case's own holder, after the
// view is built and sized.
struct ControlsCase {
    QString caption;
    std::function<void(MainState&, EvolveControlsView&)> set;
};

// Builds each case on a state of its own, so options, columns or a hover set for one picture
// cannot show in another. The options menu is pictured last, from one more view.
std::unique_ptr<QWidget> makeControlsPage(GalleryContext& context)
{
    // A static switch, so it covers every animated value and not only this page's. Nothing here
    // turns it on again.
    AnimatedValue::setAnimated(false);
    GalleryGrid page = makeGalleryGrid();
    const std::vector<ControlsCase> cases {
        { QStringLiteral("defaults, nothing to evolve"), [](MainState&, EvolveControlsView&) {} },
        { QStringLiteral("2 generations: ● and 4 × 2 = 8"),
            [](MainState& state, EvolveControlsView&) {
                // Only the generation count is changed from a default-constructed set, so the 4 in
                // the caption has to come from a default and goes stale if that default changes.
                EvolveOptions options;
                options.generations = 2;
                state.evolveSession().setEvolveOptions(options);
                state.evolveSession().setDeviation(0.29);
            } },
        { QStringLiteral("renders exist: Render Based, fixed"),
            [](MainState& state, EvolveControlsView&) {
                EvolveOptions options;
                options.setMode(EvolveOptions::Mode::renderBased);
                state.evolveSession().setEvolveOptions(options);
                state.renderColumns().setColumns(SilentMainState::madeUpColumns(1, 3));
                // The id is read back from the columns just set, so the selection must come after
                // them; columns()[0][0] needs at least one column with one sound.
                state.renderColumns().setSelectedSoundID(state.renderColumns().columns()[0][0].id);
            } },
        { QStringLiteral("hovered with Ctrl, a render selected"),
            [](MainState& state, EvolveControlsView& view) {
                state.renderColumns().setColumns(SilentMainState::madeUpColumns(1, 3));
                state.renderColumns().setSelectedSoundID(state.renderColumns().columns()[0][0].id);
                // Hover and held keys are put in by direct calls, so the look does not depend on
                // where the real pointer is or which keys are down.
                view.button().setButtonHover(true);
                view.button().updateHeldKeys(Qt::ControlModifier);
            } },
        { QStringLiteral("hovered with Alt, a render selected"),
            [](MainState& state, EvolveControlsView& view) {
                state.renderColumns().setColumns(SilentMainState::madeUpColumns(1, 3));
                state.renderColumns().setSelectedSoundID(state.renderColumns().columns()[0][0].id);
                view.button().setButtonHover(true);
                view.button().updateHeldKeys(Qt::AltModifier);
            } },
    };
    // Three cases to a row, each taking two grid rows with the caption on top. Index 4 gives
    // caption row (4 / 3) * 2 = 2, view row 3 and column 1.
    int index = 0;
    for (const ControlsCase& shown : cases) {
        auto* holder = new StateHolder;
        // The view is a child of the holder whose state it is given, which ties both to one
        // lifetime.
        auto* view = new EvolveControlsView(
            holder->silent.state->evolveSession(), holder->silent.state->renderColumns(), holder->silent.commands,
            context.colors, holder);
        view->resize(300, 165);
        holder->setFixedSize(300, 165);
        shown.set(*holder->silent.state, *view);
        page.grid->addWidget(galleryCaption(shown.caption), (index / 3) * 2, index % 3);
        page.grid->addWidget(holder, (index / 3) * 2 + 1, index % 3);
        ++index;
    }
    // The options menu as it opens over renders in the columns.
    auto* holder = new StateHolder;
    auto* view = new EvolveControlsView(
        holder->silent.state->evolveSession(), holder->silent.state->renderColumns(), holder->silent.commands,
            context.colors, holder);
    holder->silent.state->renderColumns().setColumns(SilentMainState::madeUpColumns(1, 1));
    QMenu& menu = view->button().optionsButton().menu();
    // Grabbing a menu does not pop it up, so Qt would not send this signal; it is sent by hand for
    // whatever is connected to it to run before the picture.
    emit menu.aboutToShow();
    // Rows 4 and 5 are clear of the cases above. Up to eight cases fit; a ninth, index 8, would
    // land on this very cell.
    page.grid->addWidget(galleryCaption(QStringLiteral("the options menu, mode fixed")), 4, 2);
    page.grid->addWidget(galleryMenuPicture(menu), 5, 2, Qt::AlignTop | Qt::AlignLeft);
    // Putting the holder in the grid gives it to the page, which deletes it later. Hidden, it
    // takes no room in the layout, and only the menu's picture is seen.
    page.grid->addWidget(holder, 5, 3);
    holder->hide();
    return std::move(page.page);
}

// Stacks the progress card in three widths, each over a plain area with its own EvolveProgress, so
// that one run's count or cancelling does not touch the others.
std::unique_ptr<QWidget> makeProgressPage(GalleryContext& context)
{
    AnimatedValue::setAnimated(false);
    GalleryGrid page = makeGalleryGrid();
    const struct {
        QString caption;
        bool preview;
        int done;
        bool cancel;
        int width;
    } cases[] = {
        { QStringLiteral("Evolving, 1000 pt wide"), false, 42, false, 1000 },
        { QStringLiteral("Previewing, 600 pt wide"), true, 7, false, 600 },
        { QStringLiteral("Cancelling"), false, 60, true, 800 },
    };
    int row = 0;
    for (const auto& shown : cases) {
        auto* area = new QWidget;
        area->setFixedSize(shown.width, 160);
        auto* progress = new EvolveProgress(area);
        new EvolveProgressOverlay(*progress, context.colors, area);
        progress->setIsPreview(shown.preview);
        // With a total of 100 the `done` figures read as percentages: the first case stands at 42
        // of 100. Cancelling comes last, on a run already started and under way.
        progress->start(100);
        progress->advance(shown.done);
        if (shown.cancel)
            progress->cancel();
        // The row counter moves on twice per case, so captions take rows 0, 2 and 4 and the areas
        // rows 1, 3 and 5.
        page.grid->addWidget(galleryCaption(shown.caption), row++, 0);
        page.grid->addWidget(area, row++, 0);
    }
    // The move has to be written out: `page.page` is a member of a local, not a local itself, and
    // a unique_ptr cannot be copied.
    return std::move(page.page);
}

// The constants exist for their initialisers, which run at program start and put the pages in the
// registry.
const bool controlsRegistered = registerGalleryPage(QStringLiteral("evolve-controls"), &makeControlsPage);
const bool progressRegistered = registerGalleryPage(QStringLiteral("evolve-progress"), &makeProgressPage);

} // namespace EvolvePages
