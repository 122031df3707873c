/*
 * Checks how a request to show a file or folder is resolved to an existing folder, routed to the
 * installed service, and carried out over D-Bus or through QDesktopServices. The first tests use a
 * temporary tree and a recording service. The bus tests start a private daemon for each test, on
 * which FakeFileManager may claim the file manager's name, while UrlRecorder catches file URLs
 * that would otherwise reach the desktop. Replies on the bus are asynchronous, so those tests run
 * the event loop before checking; the test without a bus checks at once.
 */
#include "app/services/RevealService.h"
#include "support/RecordingRevealService.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// A temporary tree: folder/, folder/inner/, folder/take.wav (a file).
struct TempTree {
    // Must stay the first member: the paths below are built from it in declaration order. Its
    // destructor removes the whole tree.
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("folder"));
    QString inner = folder + QStringLiteral("/inner");
    QString file = folder + QStringLiteral("/take.wav");

    TempTree()
    {
        // Creates folder/ on the way to inner/, so the file can then be created beside inner/.
        QDir().mkpath(inner);
        QFile created(file);
        if (created.open(QIODevice::WriteOnly))
            created.write("RIFF");
    }
};

TEST(RevealService, TheWalkStopsOnlyAtAnExistingFolder)
{
    TempTree tree;
    ASSERT_TRUE(tree.root.isValid());
    // Each row gives an input and the folder expected, or nullopt when there is none. In the dots
    // row, inner/missing/../../take.wav reduces to folder/take.wav; that is a file, so the answer
    // is its parent, folder/.
    const struct {
        const char* name;
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        { "an existing folder", tree.inner, tree.inner },
        { "a folder with a trailing slash", tree.inner + QStringLiteral("/"), tree.inner },
        { "missing folders", tree.inner + QStringLiteral("/Kick/generation 2"), tree.inner },
        { "a file is passed over", tree.file, tree.folder },
        { "a file in the way", tree.file + QStringLiteral("/renders"), tree.folder },
        { "dots are resolved first", tree.inner + QStringLiteral("/missing/../../take.wav"), tree.folder },
        { "the root", QStringLiteral("/"), QStringLiteral("/") },
        { "nothing below the root exists", QStringLiteral("/tidewhelk-missing-9f3c/a/b"), QStringLiteral("/") },
        { "a relative path", QStringLiteral("renders/Kick"), std::nullopt },
        { "empty", QString(), std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestExistingFolder(c.path), c.expected) << c.name;
}

TEST(RevealService, RequestsGoToTheInstalledService)
{
    TempTree tree;
    using Kind = RecordingRevealService::Request::Kind;
    {
        // Lives only in this block, because the check after it expects no service to be installed.
        RecordingRevealService recorder;
        showOutputFolderInFileManager(tree.inner + QStringLiteral("/Kick"));
        showOutputFolderInFileManager(tree.file);
        // Yields no request, as a relative path has no nearest folder; hence four calls but three
        // recorded requests.
        showOutputFolderInFileManager(QStringLiteral("relative"));
        // A missing file is passed on unchanged, since the walk up to an existing folder applies
        // only to output folders here.
        showFileInFileManager(tree.root.filePath(QStringLiteral("gone.wav")));
        EXPECT_EQ(recorder.requests,
            (std::vector<RecordingRevealService::Request> { { Kind::openFolder, tree.inner },
                { Kind::openFolder, tree.folder }, { Kind::showFile, tree.root.filePath(QStringLiteral("gone.wav")) } }));
    }
    // Nothing is installed now: nothing happens, nothing fails.
    EXPECT_EQ(RevealService::installed(), nullptr);
    showFileInFileManager(tree.file);
    showOutputFolderInFileManager(tree.folder);
}

// Receives the URLs QDesktopServices would hand to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open must remain a slot that takes a QUrl.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // The handler is registered for the whole process; left in place, it would outlive this object
    // and affect later tests.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// A stand-in for the desktop's file manager on a bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<std::pair<QStringList, QString>> shown;

public slots:
    // The slot's name and argument types form the D-Bus method that callers address, so changing
    // either would stop calls from arriving.
    void ShowItems(const QStringList& uris, const QString& startupId) { shown.emplace_back(uris, startupId); }
};

// A session bus of the test's own, with no service that could be started
// on demand, so no real file manager ever opens.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        QFile config(folder_.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                         .arg(folder_.path())
                         .toUtf8());
        // Flushes the configuration to disk before the daemon reads it.
        config.close();
        // Without forking, the daemon remains this QProcess's own child, so TearDown can kill it.
        // Its address is printed to standard output, descriptor 1.
        daemon_.start(QStringLiteral(TIDEWHELK_DBUS_DAEMON),
            { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        ASSERT_TRUE(daemon_.waitForStarted()) << TIDEWHELK_DBUS_DAEMON;
        // Output may arrive in pieces, so this waits for a whole line, allowing 10 seconds for
        // each piece.
        while (!daemon_.canReadLine())
            ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "the bus gave no address";
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }

    void TearDown() override
    {
        // Qt keeps connections by name beyond the fixture's life. Both bus tests use
        // "application", and connectToBus returns an existing connection of that name, so one left
        // here would tie the next test to a dead bus.
        for (const QString& name : connected_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished();
    }

    QDBusConnection connectTo(const QString& name)
    {
        connected_.push_back(name);
        return QDBusConnection::connectToBus(address_, name);
    }

    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connected_;
};

TEST_F(PrivateBus, AFileIsShownSelectedByTheFileManager)
{
    FakeFileManager fileManager;
    QDBusConnection managerBus = connectTo(QStringLiteral("fileManager"));
    ASSERT_TRUE(managerBus.isConnected());
    // The object is exported before the service name is claimed, so a caller that finds the name
    // also finds the object.
    ASSERT_TRUE(managerBus.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(managerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    UrlRecorder desktop;
    SystemRevealService service(connectTo(QStringLiteral("application")));
    // It need not exist; the name is sent as a URI.
    service.showFile(QStringLiteral("/tmp/Kick renders/01 Kick #1.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.empty(); }, 10000));
    // Spaces become %20 and # becomes %23; a bare # would start a URL fragment and cut the file
    // name short.
    EXPECT_EQ(fileManager.shown.front().first,
        QStringList { QStringLiteral("file:///tmp/Kick%20renders/01%20Kick%20%231.wav") });
    EXPECT_EQ(fileManager.shown.front().second, QString());
    EXPECT_TRUE(desktop.opened.empty());
}

TEST_F(PrivateBus, WithoutAFileManagerTheNearestFolderOpens)
{
    TempTree tree;
    UrlRecorder desktop;
    SystemRevealService service(connectTo(QStringLiteral("application")));
    // Here gone/ does not exist, so the nearest existing folder is inner/.
    service.showFile(tree.inner + QStringLiteral("/gone/take.wav"));
    // A file where its folder should be is never opened.
    service.showFile(tree.file + QStringLiteral("/take.wav"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.opened.size() == 2; }, 10000));
    // The bus's two answers may come in either order.
    std::sort(desktop.opened.begin(), desktop.opened.end());
    std::vector<QUrl> expected { QUrl::fromLocalFile(tree.inner), QUrl::fromLocalFile(tree.folder) };
    // Both lists are sorted by the same QUrl ordering, so the comparison ignores arrival order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(desktop.opened, expected);
}

TEST(SystemRevealService, WithoutABusTheFolderOpensAtOnceAndFilesNever)
{
    TempTree tree;
    UrlRecorder desktop;
    // No connection was ever made under this name, so the object is a disconnected one.
    SystemRevealService service { QDBusConnection(QStringLiteral("no bus")) };
    service.showFile(tree.file);
    service.openFolder(tree.inner);
    // Neither this file nor the missing folder below opens anything: openFolder does not walk up
    // to a parent, whereas showFile above falls back to the file's folder. Two URLs therefore come
    // from four calls.
    service.openFolder(tree.file);
    service.openFolder(tree.root.filePath(QStringLiteral("missing")));
    EXPECT_EQ(desktop.opened, (std::vector<QUrl> { QUrl::fromLocalFile(tree.folder), QUrl::fromLocalFile(tree.inner) }));
}

} // namespace

#include "RevealServiceTest.moc"
