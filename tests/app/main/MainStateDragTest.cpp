/*
 * Follows a file written for a drag from its start to its end: fileForDrag writes it or finds the
 * one already exported, and finishDrag or finishFilePromise then marks the render as exported or
 * removes the file. The DraggedFile handed out at the start carries what the end needs, namely the
 * render's id, the path, whether the drag wrote the file and which folders it had to create. The
 * tests check the marks on the renders as well as the disk, since the two have to agree. A
 * separate table checks the path rule that tells a temporary destination from a lasting one.
 */
#include "MainStateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using namespace MainStateTest;

namespace {

// A window with one column of three renders of generation 2 and an output
// folder that does not exist yet, written with "generation N" subfolders.
class DragTest : public MainStateFixture {
protected:
    // Same order as the rows of column 0, so ids[2] belongs to renderAt(2).
    std::vector<QUuid> ids;

    void SetUp() override
    {
        MainStateFixture::SetUp();
        makeState();
        state->renderExport().setOutputFolderURL(outputFolder());
        preferences.store().setValue("exportSubfolders", true);
        preferences.store().setValue("exportFormat", "wav");
        RenderColumns::Columns columns(1);
        for (const char* title : { "one", "two", "three" }) {
            SoundItem item = render(title);
            item.generation = 2;
            ids.push_back(item.id);
            columns[0].push_back(item);
        }
        state->renderColumns().setColumns(columns);
        unexported = columns;
    }

    // The columns as they were before any mark. Setting them again is how a test with several
    // cases takes the marks off.
    RenderColumns::Columns unexported;

    QString outputFolder() const { return temporary.filePath("out"); }
    QString generationFolder() const { return QDir(outputFolder()).filePath("generation 2"); }
    // Looks the render up anew at each call, so an expectation after finishDrag sees the marks it
    // set.
    const SoundItem& renderAt(std::size_t row) const { return state->renderColumns().columns()[0][row]; }

    // Asks for the files in the order of the given rows, as the start of a drag. A row without a
    // file fails the expectation and is left out, so files[i] matches the i-th row only while
    // every call succeeds.
    std::vector<DraggedFile> dragFiles(std::initializer_list<std::size_t> rows)
    {
        std::vector<DraggedFile> files;
        for (const std::size_t row : rows) {
            std::optional<DraggedFile> file = state->renderExport().fileForDrag(renderAt(row));
            EXPECT_TRUE(file);
            if (file)
                files.push_back(*file);
        }
        return files;
    }
};

TEST_F(DragTest, AFileForADragIsWrittenAsAnExportWouldWriteIt)
{
    const std::optional<DraggedFile> file = state->renderExport().fileForDrag(renderAt(0));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->id, ids[0]);
    EXPECT_TRUE(file->isNew);
    EXPECT_EQ(file->url, QDir(generationFolder()).filePath("1.one.wav"));
    EXPECT_TRUE(QFileInfo(file->url).isFile());
    // Outer folder first, the order they had to be made in. Removal walks the list the other way.
    EXPECT_EQ(file->createdFolders, (std::vector<QString> { outputFolder(), generationFolder() }));
    EXPECT_FALSE(renderAt(0).isExported); // only the drag's end decides

    // Exported with its file still there: that file, nothing written.
    state->renderColumns().markExported({ ids[0] }, { { ids[0], file->url } });
    const std::optional<DraggedFile> again = state->renderExport().fileForDrag(renderAt(0));
    ASSERT_TRUE(again);
    // Not new and no created folders: a cancelled drag has nothing of its own to remove here.
    EXPECT_EQ(*again, (DraggedFile { ids[0], file->url, false, {} }));
    EXPECT_EQ(QDir(generationFolder()).entryList(QDir::Files).size(), 1);

    // Its file gone: a new one.
    ASSERT_TRUE(QFile::remove(file->url));
    const std::optional<DraggedFile> rewritten = state->renderExport().fileForDrag(renderAt(0));
    ASSERT_TRUE(rewritten);
    EXPECT_TRUE(rewritten->isNew);
    // Removing the file left both folders standing, so this drag did not create them and must not
    // claim them.
    EXPECT_TRUE(rewritten->createdFolders.empty());
}

TEST_F(DragTest, EndOfADragOutsideMarksAndKeeps)
{
    // Row 1 stays out as the control, which makes files[1] the file of row 2.
    const std::vector<DraggedFile> files = dragFiles({ 0, 2 });
    state->renderExport().finishDrag(files, true);
    EXPECT_TRUE(renderAt(0).isExported);
    EXPECT_EQ(renderAt(0).exportedURL, files[0].url);
    EXPECT_EQ(renderAt(2).exportedURL, files[1].url);
    EXPECT_FALSE(renderAt(1).isExported);
    EXPECT_TRUE(QFile::exists(files[0].url));
    EXPECT_TRUE(QFile::exists(files[1].url));
}

TEST_F(DragTest, ACancelledOrInternalDropRemovesOnlyWhatTheDragWrote)
{
    // The second case is accepted and still has to clean up: an internal drop outweighs the
    // accepted flag.
    struct Case {
        const char* name;
        bool accepted;
        bool droppedInternally;
    };
    for (const Case test : { Case { "refused", false, false }, Case { "dropped on the source panel", true, true } }) {
        SCOPED_TRACE(test.name);
        QDir(outputFolder()).removeRecursively();
        // An earlier export of "two", then a drag of all three.
        const std::optional<DraggedFile> earlier = state->renderExport().fileForDrag(renderAt(1));
        ASSERT_TRUE(earlier);
        // The mark makes the drag below get this file back with isNew false, which is what
        // protects it from the cleanup.
        state->renderColumns().markExported({ ids[1] }, { { ids[1], earlier->url } });
        const std::vector<DraggedFile> files = dragFiles({ 0, 1, 2 });
        state->renderExport().setDroppedInternally(test.droppedInternally);
        state->renderExport().finishDrag(files, test.accepted);
        EXPECT_FALSE(QFile::exists(files[0].url));
        EXPECT_FALSE(QFile::exists(files[2].url));
        EXPECT_TRUE(QFile::exists(earlier->url));
        EXPECT_FALSE(renderAt(0).isExported);
        // finishDrag uses up the flag; left set, it would turn the next drag outside into a
        // cancelled one.
        EXPECT_FALSE(state->renderExport().droppedInternally());
        // The generation folder still holds the earlier export.
        EXPECT_TRUE(QFileInfo(generationFolder()).isDir());
        state->renderColumns().setColumns(unexported);
    }
}

TEST_F(DragTest, RemovingADragFileTakesEmptyCreatedFoldersInnerFirstAndNothingElse)
{
    std::optional<DraggedFile> file = state->renderExport().fileForDrag(renderAt(0));
    ASSERT_TRUE(file);
    RenderExport::removeDragFile(*file);
    EXPECT_FALSE(QFileInfo::exists(outputFolder()));

    // A stranger's file in the output folder keeps it.
    file = state->renderExport().fileForDrag(renderAt(0));
    // Both folders were removed above, so this drag created them again and lists both. Only the
    // output folder is kept back by the extra file.
    ASSERT_TRUE(file);
    QFile stranger(QDir(outputFolder()).filePath("notes.txt"));
    ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
    stranger.close();
    RenderExport::removeDragFile(*file);
    EXPECT_FALSE(QFileInfo::exists(generationFolder()));
    EXPECT_TRUE(stranger.exists());
}

TEST_F(DragTest, PromisesMarkTheDestinationUnlessItIsTemporary)
{
    // The test's own folders lie in the system's temporary folder: move that.
    const QByteArray systemTemporary = qgetenv("TMPDIR");
    const QString temporaryPlace = temporary.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temporaryPlace));
    qputenv("TMPDIR", temporaryPlace.toUtf8());
    // Runs on an early return from a failed ASSERT too, so later tests never inherit the moved
    // folder.
    const auto restore = qScopeGuard([&systemTemporary] {
        if (systemTemporary.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", systemTemporary);
    });
    const QString lasting = temporary.filePath("Music");
    ASSERT_TRUE(QDir().mkpath(lasting));
    std::vector<DraggedFile> files = dragFiles({ 0 });
    const QString destination = QDir(lasting).filePath("1.one.wav");
    // The test puts the file at the destination itself, before it reports the promise as finished.
    ASSERT_TRUE(QFile::copy(files[0].url, destination));
    state->renderExport().finishFilePromise(files[0], destination);
    EXPECT_EQ(renderAt(0).exportedURL, destination);
    EXPECT_FALSE(QFile::exists(files[0].url));
    EXPECT_EQ(state->renderExport().promisedIDs(), std::set<QUuid> { ids[0] });
    // The end after it marks nothing else and empties the promised set.
    state->renderExport().finishDrag(files, true);
    EXPECT_EQ(renderAt(0).exportedURL, destination);
    EXPECT_TRUE(state->renderExport().promisedIDs().empty());

    // Into a temporary place: the end decides, with the output-folder file.
    files = dragFiles({ 1 });
    // Nothing is ever written at this path; the place alone decides.
    state->renderExport().finishFilePromise(files[0], QDir(QDir::tempPath()).filePath("x/1.two.wav"));
    EXPECT_FALSE(renderAt(1).isExported);
    state->renderExport().finishDrag(files, true);
    EXPECT_EQ(renderAt(1).exportedURL, files[0].url);
    EXPECT_TRUE(QFile::exists(files[0].url));
}

TEST(DragPlaces, TemporaryPlaces)
{
    struct Case {
        QString path;
        bool temporary;
    };
    // A match has to end at a folder's boundary. With /tmp as the temporary path, the second row
    // is /tmpx/a.wav, which shares the first letters but lies beside the folder.
    const Case cases[] = {
        { QDir::tempPath() + "/drop/a.wav", true },
        { QDir::tempPath() + "x/a.wav", false },
        { "/var/folders/zz/T/a.wav", true },
        { "/private/var/folders/a.wav", true },
        { "/home/ada/Library/Caches/app/a.wav", true },
        { "/home/ada/Music/a.wav", false },
        { "/var/folder/a.wav", false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(RenderExport::isTemporaryPlace(test.path), test.temporary) << test.path.toStdString();
}

} // namespace
