// Gallery pages of the columns of renders: the empty panel, every row state
// with the renders focused and not, the row menu and the drag pictures.

#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "support/SilentMainState.h"
#include "ui/columns/SoundColumnsView.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

namespace SoundColumnPages {

// A columns panel over a window state of its own, which it outlives by none.
class ColumnsHolder : public QWidget {
public:
    // The view works on parts of the state in silent, which as a member is already constructed
    // when this body runs.
    ColumnsHolder(GalleryContext& context, const QSize& size)
    {
        view = new SoundColumnsView(silent.state->renderColumns(), silent.state->renderExport(), silent.state->keyboard(),
            context.colors, {}, this);
        // Without animation a grab taken at any moment shows the final state of the rows.
        view->setAnimated(false);
        view->resize(size);
        setFixedSize(size);
    }
    // The view is also a Qt child, but ~QWidget deletes children only after the members of this
    // class are gone. Deleting it here lets it go while the state it uses still exists; Qt then
    // drops it from the child list, so it is not deleted twice.
    ~ColumnsHolder() override { delete view; }

    SilentMainState silent;
    SoundColumnsView* view;
};

std::unique_ptr<QWidget> makeEmptyPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    page.grid->addWidget(galleryCaption(QStringLiteral("No columns")), 0, 0);
    page.grid->addWidget(new ColumnsHolder(context, QSize(600, 220)), 1, 0);
    return std::move(page.page);
}

// Four columns: the first shows every row state, the second is empty.
ColumnsHolder* rowStates(GalleryContext& context, FocusedPanel focus)
{
    // 4 × 221 + 10 is 894 pixels for four columns; makeMenuAndDragPage gives its single column
    // 221.
    auto* holder = new ColumnsHolder(context, QSize(4 * 221 + 10, 330));
    MainState& state = *holder->silent.state;
    RenderColumns::Columns columns = SilentMainState::madeUpColumns(4, 14);
    // The reference stays valid because the outer list is never resized; clearing columns[1] below
    // empties only that column.
    std::vector<SoundItem>& first = columns[0];
    // Indexes count from 0 and the captions from 1: first[1] is row 2 and first[3], both chosen
    // and exported, is row 4.
    first[1].isChosen = true;
    first[2].isExported = true;
    first[3].isExported = true;
    first[3].isChosen = true;
    first[5].rootTitle = QStringLiteral("Granular Cathedral Bell Resonance Very Long Name");
    // The same long title again on an exported row, so the two can be compared for where the text
    // is cut.
    first[6].rootTitle = first[5].rootTitle;
    first[6].isExported = true;
    first[8].numbers.clear();
    first[8].plainTitle = QStringLiteral("Plain title, no numbers");
    columns[1].clear();
    // Selected before the columns come, so no column scrolls to it.
    state.renderColumns().setSelectedSoundID(first[4].id);
    // Rows 4, 5 and 7 of the first column and the third row of column 3. The single selected
    // sound, first[4], is part of the set.
    state.renderColumns().setSelectedSoundIDs({ first[3].id, first[4].id, first[6].id, columns[2][2].id });
    state.renderColumns().setColumns(columns);
    state.keyboardFocus().setPanel(focus);
    return holder;
}

std::unique_ptr<QWidget> makeRowsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    page.grid->addWidget(galleryCaption(QStringLiteral(
                             "Renders focused; chosen in green (rows 2, 4), exported (3, 4, 7), selected (4, 5, 7 and "
                             "column 3), long titles (6, 7), no numbers (9); an empty column")),
        0, 0);
    page.grid->addWidget(rowStates(context, FocusedPanel::renders), 1, 0);
    // Meant for the second panel only. The first stays a live widget, drawn after these keys are
    // removed again, so it shows the default colour and numbering.
    context.preferences.setValue("chosenRenderColor", "color1");
    context.preferences.setValue("numberingPosition", "after");
    page.grid->addWidget(galleryCaption(QStringLiteral(
                             "Focus elsewhere: selection grey; chosen in the accent colour; numbers after the name")),
        2, 0);
    auto* unfocused = rowStates(context, FocusedPanel::effectChain);
    page.grid->addWidget(unfocused, 3, 0);
    // The pictures are taken after the page is made: keep the preferences of
    // the second panel by drawing it now.
    auto* picture = new QLabel;
    picture->setPixmap(unfocused->grab());
    // replaceWidget() takes the old widget out of the layout but doesn't delete it, hence the
    // delete that follows. The grab has to come before both.
    page.grid->replaceWidget(unfocused, picture);
    delete unfocused;
    context.preferences.remove("chosenRenderColor");
    context.preferences.remove("numberingPosition");
    return std::move(page.page);
}

std::unique_ptr<QWidget> makeMenuAndDragPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // Needed only to fill the menus, so it lives on the stack and is never added to the page.
    ColumnsHolder holder(context, QSize(221, 200));
    // The folder and the file in it are removed when this goes out of scope, by which time the
    // menus have been drawn.
    QTemporaryDir folder;
    SoundItem render = SilentMainState::madeUpColumns(1, 1)[0][0];
    render.exportedURL = folder.filePath("1.1.Kick.aif");
    // Opening for writing creates an empty file, so the exported path leads to something that
    // exists when the menu is filled. The temporary QFile closes it again at the end of the
    // statement.
    QFile(*render.exportedURL).open(QIODevice::WriteOnly);
    // A single slot entry is enough to give the render a DNA; the bare render below is left as
    // made.
    render.dna.slotEntries = { { QUuid::createUuid(), DNA::Role::effect, std::string("Gain"), {} } };
    const auto menuPicture = [&holder](const SoundItem& item) {
        QMenu menu;
        holder.view->fillRowMenu(menu, item);
        // The menu is never popped up, so it has to be given its size by hand before the grab.
        menu.adjustSize();
        auto* picture = new QLabel;
        picture->setPixmap(menu.grab());
        return picture;
    };
    page.grid->addWidget(galleryCaption(QStringLiteral("Row menu: exported, with DNA")), 0, 0);
    page.grid->addWidget(menuPicture(render), 1, 0, Qt::AlignTop | Qt::AlignLeft);
    SoundItem bare = SilentMainState::madeUpColumns(1, 1)[0][0];
    page.grid->addWidget(galleryCaption(QStringLiteral("Never exported, no DNA")), 0, 1);
    page.grid->addWidget(menuPicture(bare), 1, 1, Qt::AlignTop | Qt::AlignLeft);
    // The two menus occupy columns 0 and 1, so the drags of 1, 3 and 20 go to columns 2, 3 and 4.
    // The increment comes with the picture, after the caption has used the same column.
    int column = 2;
    for (const int count : { 1, 3, 20 }) {
        page.grid->addWidget(galleryCaption(QStringLiteral("Drag of %1").arg(count)), 0, column);
        auto* picture = new QLabel;
        picture->setPixmap(SoundColumnsView::dragPixmap(count, 2.0));
        page.grid->addWidget(picture, 1, column++, Qt::AlignTop | Qt::AlignLeft);
    }
    return std::move(page.page);
}

// Static initialisation of these constants registers the pages; the string is the name each is
// registered under.
const bool emptyRegistered = registerGalleryPage(QStringLiteral("sound-columns-empty"), &makeEmptyPage);
const bool rowsRegistered = registerGalleryPage(QStringLiteral("sound-columns-rows"), &makeRowsPage);
const bool menuRegistered = registerGalleryPage(QStringLiteral("sound-columns-menu-drag"), &makeMenuAndDragPage);

} // namespace SoundColumnPages
