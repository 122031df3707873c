/*
 * Sends made-up drag events to the source panel and its content and checks when the panel turns to
 * the sample tab. An entry of local files from outside switches it once; drags of other data leave
 * the mode alone. An entry ends when a leave has been followed by a run of the event loop, so
 * where processEvents is called is part of what is tested. The last test asks the deciding
 * function directly, without a window.
 */
#include "MainWindowTestSupport.h"

#include "app/export/InternalDrag.h"
#include "ui/layout/LockablePanel.h"
#include "ui/main/SourceDropHover.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

namespace {

using SourceDropHoverTest = MainWindowFixture;

// Only the URL is carried; no file is made at that path.
std::unique_ptr<QMimeData> outsideFiles()
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({ QUrl::fromLocalFile("/home/ada/Kick.wav") });
    return data;
}

// Sends a drag event to `widget` as Qt would; answers whether it was accepted.
bool send(QWidget* widget, QEvent::Type type, const QMimeData& data)
{
    // A leave event carries no data and has nothing to accept, so the answer is a fixed false.
    if (type == QEvent::DragLeave) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(widget, &leave);
        return false;
    }
    if (type == QEvent::DragEnter) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        return enter.isAccepted() && enter.dropAction() != Qt::IgnoreAction;
    }
    QDragMoveEvent move(QPoint(12, 12), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    return move.isAccepted();
}

TEST_F(SourceDropHoverTest, AFileFromOutsideBringsTheSampleTabOncePerEntry)
{
    QWidget* panel = &window->sourcePanel();
    QWidget* inner = window->sourcePanel().content();

    struct Row {
        const char* name;
        // A maker rather than the data, as each row runs twice and each run takes its own object.
        std::function<std::unique_ptr<QMimeData>()> data;
        bool switches;
    };
    const Row rows[] = {
        { "local files from outside", outsideFiles, true },
        { "a render of our own (file and internal type)",
            [] {
                auto data = outsideFiles();
                data->setData(InternalDrag::mimeType, "00000000-0000-0000-0000-000000000001");
                return data;
            },
            false },
        { "plain text",
            [] {
                auto data = std::make_unique<QMimeData>();
                data->setText("Kick.wav");
                return data;
            },
            false },
        { "a remote address",
            [] {
                auto data = std::make_unique<QMimeData>();
                data->setUrls({ QUrl("https://example.com/Kick.wav") });
                return data;
            },
            false },
    };
    for (const Row& row : rows) {
        // Neither start is the sample tab, so a switch shows. With plain text, for example, a
        // start from browser must still read browser after the enter.
        for (SourceMode start : { SourceMode::instrument, SourceMode::browser }) {
            SCOPED_TRACE(row.name);
            state().sourcePanel().setSourceMode(start);
            const std::unique_ptr<QMimeData> data = row.data();
            EXPECT_FALSE(send(inner, QEvent::DragEnter, *data)) << "the watcher accepts nothing itself";
            EXPECT_EQ(state().sourcePanel().sourceMode(), row.switches ? SourceMode::sample : start);
            // Ends the entry before the next pass; without the event loop's turn the next enter
            // would count as a hand-over.
            send(inner, QEvent::DragLeave, *data);
            QCoreApplication::processEvents();
        }
    }

    // Within one entry, moves and the hand-over between the panel's widgets call nothing more.
    const std::unique_ptr<QMimeData> data = outsideFiles();
    state().sourcePanel().setSourceMode(SourceMode::instrument);
    send(panel, QEvent::DragEnter, *data);
    EXPECT_EQ(state().sourcePanel().sourceMode(), SourceMode::sample);
    // Put back by hand, so that a second switch within the same entry would show as the sample
    // tab.
    state().sourcePanel().setSourceMode(SourceMode::instrument);
    EXPECT_FALSE(send(panel, QEvent::DragMove, *data)) << "a release on the bare panel drops nothing";
    // Leave and enter follow each other without a turn of the event loop, as when the pointer
    // passes from the panel to its content, so the entry goes on.
    send(panel, QEvent::DragLeave, *data);
    send(inner, QEvent::DragEnter, *data);
    QCoreApplication::processEvents();
    send(inner, QEvent::DragMove, *data);
    EXPECT_EQ(state().sourcePanel().sourceMode(), SourceMode::instrument);

    // Leaving and entering again is a new entry.
    send(inner, QEvent::DragLeave, *data);
    QCoreApplication::processEvents();
    send(inner, QEvent::DragEnter, *data);
    EXPECT_EQ(state().sourcePanel().sourceMode(), SourceMode::sample);
}

TEST(SourceDropHover, OnlyLocalFilesOfNoDragOfOursCount)
{
    const std::unique_ptr<QMimeData> files = outsideFiles();
    // The second argument is the object the drag started from, null for a drag from another
    // program.
    EXPECT_TRUE(SourceDropHover::isOutsideFileDrag(files.get(), nullptr));
    QObject ourWidget;
    EXPECT_FALSE(SourceDropHover::isOutsideFileDrag(files.get(), &ourWidget)) << "a drag that began in this application";
    EXPECT_FALSE(SourceDropHover::isOutsideFileDrag(nullptr, nullptr));
}

} // namespace
