/*
 * Tests the update checker from version comparison up to whole checks against a small web server
 * in this process. The first tests call the free functions and the feed parser directly. The
 * fixture's tests store a feed address in the preferences, build an updater, wait for its check,
 * then compare the recorded alerts, opened pages and requested paths. Prepared button answers
 * stand in for the user, and a recording callback for the browser. Several settings used here
 * belong to the whole process (default TLS configuration, an environment variable), so scoped
 * objects change them and must outlive the updaters that depend on them.
 */
#include "app/services/AppUpdater.h"
#include "core/PreferenceStore.h"
#include "support/RecordingAlertPresenter.h"
#include "support/WaitForTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <set>

namespace {

using namespace std::chrono_literals;

// The key and certificate of a web server at 127.0.0.1 (self-signed, valid
// until 2126).
QSslConfiguration feedServerTls()
{
    // The source directory macro is a string literal joined at compile time, so the fixtures are
    // found whatever the working directory is.
    const QString folder = QStringLiteral(TIDEWHELK_SOURCE_DIR "/tests/fixtures/tls/");
    QFile key(folder + QStringLiteral("feed-server.key"));
    QFile certificate(folder + QStringLiteral("feed-server.crt"));
    // These are EXPECT and not ASSERT because a fatal assertion needs a function that returns
    // void.
    EXPECT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_TRUE(certificate.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
    tls.setLocalCertificate(QSslCertificate(&certificate));
    // A file that opens can still fail to parse; Qt then gives a null key or certificate instead
    // of an error, so both are checked here.
    EXPECT_FALSE(tls.privateKey().isNull());
    EXPECT_FALSE(tls.localCertificate().isNull());
    return tls;
}

// A web server on this machine, plain or over TLS, that answers each path with
// its prepared response and closes the connection, or never answers a path
// without one.
class FeedServer {
public:
    enum class Security { plain, tls };

    // Listens on a port the system picks, so parallel test runs do not collide; url() reads the
    // port back.
    explicit FeedServer(Security security = Security::plain)
        : server(makeServer(security))
        , scheme_(security == Security::tls ? QStringLiteral("https") : QStringLiteral("http"))
    {
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost));
        // This signal comes once a connection is in the pending queue. For QSslServer that is
        // later than newConnection, because the handshake comes first. The loop empties the queue,
        // since one signal may find several sockets waiting.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
    }

    QUrl url(const QString& path) const
    {
        // The path is filled in last, so a percent sign followed by a digit in it is not taken for
        // a place marker.
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_).arg(server->serverPort()).arg(path));
    }

    // Looked up when a request arrives, so a test may add entries while the server is already
    // listening.
    std::map<QByteArray, QByteArray> responses;
    // In order of arrival and with repeats. Paths that get no answer are listed too.
    QList<QByteArray> requests; // the paths asked for
    // Declared after the two containers so that it is destroyed before them: it owns the accepted
    // sockets, whose handlers write to those containers. It is public so that a test can watch its
    // signals.
    const std::unique_ptr<QTcpServer> server;

private:
    // Both kinds are returned as a QTcpServer, which QSslServer derives from, so the rest of the
    // class handles them alike.
    static std::unique_ptr<QTcpServer> makeServer(Security security)
    {
        if (security == Security::plain)
            return std::make_unique<QTcpServer>();
        auto tlsServer = std::make_unique<QSslServer>();
        tlsServer->setSslConfiguration(feedServerTls());
        return tlsServer;
    }

    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces. The handler's copy of the pointer keeps the
        // buffer alive between calls and frees it with the connection.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            // An empty line ends the request header; until it has come, the handler waits for more
            // bytes.
            if (!received->contains("\r\n\r\n"))
                return;
            // One answer per connection: bytes that arrive later must not run the handler again.
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            // "GET /feed0 HTTP/1.1" splits at its spaces into "GET", "/feed0" and the rest, so
            // piece 1 is the path. value() gives an empty path if there is no such piece.
            const QByteArray path = received->split(' ').value(1);
            requests.append(path);
            const auto response = responses.find(path);
            // The path is already recorded at this point. Returning without closing leaves the
            // client waiting on an open connection until its own timeout ends the request.
            if (response == responses.end())
                return;
            socket->write(response->second);
            // Qt sends what is still buffered before it closes, so the body is not cut off. The
            // close also marks the end of a body sent without a Content-Length.
            socket->disconnectFromHost();
        });
    }

    QString scheme_;
};

// Adds the feed server's certificate to the certificates this process trusts
// while it lives.
class TrustingFeedServer {
public:
    // The certificate is self-signed, so adding it as an authority is enough for it to vouch for
    // itself. The default configuration is shared by the whole process, so updaters meant to trust
    // the server are made after this object.
    TrustingFeedServer()
        : previous_(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration trusting = previous_;
        trusting.addCaCertificate(feedServerTls().localCertificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustingFeedServer() { QSslConfiguration::setDefaultConfiguration(previous_); }
    // A copy would put the old configuration back a second time, possibly while the first object
    // is still meant to be in force.
    TrustingFeedServer(const TrustingFeedServer&) = delete;
    TrustingFeedServer& operator=(const TrustingFeedServer&) = delete;

private:
    QSslConfiguration previous_;
};

// Builds a complete HTTP response. With declaresLength false the client learns the size only by
// reading until the connection closes, which tests a size limit that cannot rely on the header.
QByteArray answer(const QByteArray& body, bool declaresLength = true, const QByteArray& status = "200 OK")
{
    QByteArray response = "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (declaresLength)
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return response + "\r\n" + body;
}

// The empty body has a declared length of 0, so the response is complete once its header has been
// read.
QByteArray redirectTo(const QString& target)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + target.toUtf8() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray feed(const char* version, const char* url = "https://tidewhelk.example/download")
{
    return QByteArray::fromStdString(nlohmann::json { { "version", version }, { "url", url } }.dump());
}

// These headlines are compared in full, so a change of wording in the updater has to be made here
// as well.
const QString newVersionMessage = QStringLiteral("A new version of Tidewhelk is available");
const QString upToDateMessage = QStringLiteral("Tidewhelk is up to date");
const QString failedMessage = QStringLiteral("Could not check for updates");

// Unsets an environment variable while it lives.
class WithoutEnvironmentVariable {
public:
    // Reads the old state in the initialisers, before the body unsets the variable. Only the
    // pointer to the name is kept, so the name must outlive this object.
    explicit WithoutEnvironmentVariable(const char* name)
        : name_(name)
        , wasSet_(qEnvironmentVariableIsSet(name))
        , value_(qgetenv(name))
    {
        qunsetenv(name);
    }
    ~WithoutEnvironmentVariable()
    {
        // qgetenv gives an empty value both for an unset variable and for one set to nothing; the
        // flag tells them apart, so a variable that was unset stays unset.
        if (wasSet_)
            qputenv(name_, value_);
    }

private:
    const char* name_;
    bool wasSet_;
    QByteArray value_;
};

// Gives each test its own preferences, plain web server and record of opened pages. The updaters
// call back into the fixture, so they must not outlive it; the tests hold them as locals or
// temporaries.
class AppUpdaterTest : public ::testing::Test {
protected:
    // The defaults keep time out of the way: 60 seconds is ample for a local answer, and with 24
    // hours between checks no repeat falls within a test.
    std::unique_ptr<AppUpdater> makeUpdater(std::chrono::milliseconds timeout = 60s,
        std::chrono::milliseconds interval = 24h)
    {
        AppUpdater::Configuration configuration;
        configuration.currentVersion = QStringLiteral("1.2.0");
        // The page is recorded even when opening is meant to fail. openerWorks is read at the
        // moment of the call, so a test may change it after making the updater.
        configuration.openURL = [this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        };
        configuration.transferTimeout = timeout;
        configuration.checkInterval = interval;
        return std::make_unique<AppUpdater>(std::move(configuration));
    }

    // The updater reads the address at each check, so this also works on an updater that already
    // exists.
    void setFeed(const QString& address)
    {
        preferences.store().setValue(AppUpdater::feedURLKey, address.toStdString());
    }

    ScopedPreferenceStore preferences;
    FeedServer server;
    QList<QUrl> opened;
    bool openerWorks = true;
};

TEST(UpdateChecks, VersionsCompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        // The sign of a compared with b, or nothing when either of them is not a version.
        std::optional<int> order;
    };
    // "1.10" is above "1.9" because 10 is more than 9, though as text it would sort lower. Missing
    // numbers count as 0, so "1.2" equals "1.2.0", and leading zeros do not matter. The remaining
    // rows are refused outright rather than ordered; even a string of digits is refused once it is
    // ten digits long.
    const Case cases[] = {
        { "1.10", "1.9", 1 },
        { "1.2", "1.2.0", 0 },
        { "0.9.9", "1.0", -1 },
        { "2", "10", -1 },
        { "007", "7", 0 },
        { "", "1", std::nullopt },
        { "1.", "1", std::nullopt },
        { "1..2", "1", std::nullopt },
        { "v1.2", "1", std::nullopt },
        { "1.2-beta", "1", std::nullopt },
        { "-1", "1", std::nullopt },
        { " 1.2", "1", std::nullopt },
        { "1234567890", "1", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.a) + " vs " + test.b);
        EXPECT_EQ(compareVersions(QString::fromLatin1(test.a), QString::fromLatin1(test.b)), test.order);
        // Swapping the arguments must flip the sign: 1 becomes -1, 0 stays 0, and a refused pair
        // is refused in either order.
        const std::optional<int> reversed = test.order ? std::optional<int>(-*test.order) : std::nullopt;
        EXPECT_EQ(compareVersions(QString::fromLatin1(test.b), QString::fromLatin1(test.a)), reversed);
    }
}

TEST(UpdateChecks, FeedAddressesAreSecureOrOnThisMachine)
{
    const std::pair<const char*, bool> feeds[] = {
        { "https://tidewhelk.example/feed.json", true },
        { "http://127.0.0.1:8080/feed.json", true },
        { "http://localhost/feed.json", true },
        { "http://[::1]/feed.json", true },
        { "http://updates.example.com/feed.json", false },
        { "http://127.0.0.1.example.com/feed.json", false },
        { "file:///tmp/feed.json", false },
        { "ftp://tidewhelk.example/feed.json", false },
        { "https:///feed.json", false },
        { "feed.json", false },
    };
    for (const auto& [address, allowed] : feeds) {
        SCOPED_TRACE(address);
        EXPECT_EQ(isAllowedFeedURL(QUrl(QString::fromLatin1(address))), allowed);
    }

    const QUrl secure(QStringLiteral("https://tidewhelk.example/feed.json"));
    const QUrl local(QStringLiteral("http://127.0.0.1:8080/feed.json"));
    const std::tuple<QUrl, const char*, bool> redirects[] = {
        { secure, "https://mirror.example/feed.json", true },
        { secure, "http://127.0.0.1:8080/feed.json", false }, // gives up https
        { secure, "http://mirror.example/feed.json", false },
        { local, "http://localhost:8081/feed.json", true },
        { local, "https://mirror.example/feed.json", true },
        { local, "http://mirror.example/feed.json", false },
        { local, "file:///tmp/feed.json", false },
    };
    for (const auto& [from, to, allowed] : redirects) {
        SCOPED_TRACE(from.toString().toStdString() + " to " + to);
        EXPECT_EQ(isAllowedFeedRedirect(from, QUrl(QString::fromLatin1(to))), allowed);
    }
}

TEST(UpdateChecks, AFeedNamesAVersionAndASecurePage)
{
    // The inner parentheses keep the commas between the braces from being read as further macro
    // arguments.
    EXPECT_EQ(UpdateFeed::parsed(feed("1.3.0")),
        (UpdateFeed { QStringLiteral("1.3.0"), QUrl(QStringLiteral("https://tidewhelk.example/download")) }));
    // Each text breaks one rule: not JSON, not an object, a version that is a number or no
    // version, a missing field, or a page that is not https with a host. The script address uses
    // the raw string delimiter j because its own )" would end a plain raw string early.
    const char* refused[] = {
        "not JSON",
        "[]",
        R"({"version": 1.3, "url": "https://tidewhelk.example/download"})",
        R"({"version": "1.3"})",
        R"({"url": "https://tidewhelk.example/download"})",
        R"({"version": "latest", "url": "https://tidewhelk.example/download"})",
        R"({"version": "1.3", "url": "file:///usr/bin/tidewhelk"})",
        R"({"version": "1.3", "url": "http://tidewhelk.example/download"})",
        R"j({"version": "1.3", "url": "javascript:alert(1)"})j",
        R"({"version": "1.3", "url": "https://"})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UpdateFeed::parsed(QByteArray(text)), std::nullopt);
    }
    // As deep as the size cap lets a feed nest.
    const qsizetype depth = AppUpdater::maxFeedBytes / 2;
    // Half the size goes to opening and half to closing brackets, so the text is well-formed JSON.
    // The parser must turn it down rather than exhaust the stack on its nesting.
    EXPECT_EQ(UpdateFeed::parsed(QByteArray(depth, '[') + QByteArray(depth, ']')), std::nullopt);
}

TEST(UpdateChecks, NoUpdateTextNamesTheApplicationAndItsVersion)
{
    // The display name wins, then the application name, then the built-in "Tidewhelk". An empty
    // version is not replaced, hence the two spaces in the last text.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        { "Tidewhelk Studio", "Tidewhelk", "1.2.0", "Tidewhelk Studio 1.2.0 is currently the latest version available." },
        { "", "Tidewhelk", "1.2.0", "Tidewhelk 1.2.0 is currently the latest version available." },
        { "", "", "0.1.0", "Tidewhelk 0.1.0 is currently the latest version available." },
        { "Tidewhelk", "", "", "Tidewhelk  is currently the latest version available." },
    };
    for (const auto& [displayName, name, version, text] : cases) {
        EXPECT_EQ(noUpdateText(QString::fromLatin1(displayName), QString::fromLatin1(name), QString::fromLatin1(version)),
            QString::fromLatin1(text));
    }
}

// The feed as a server on this machine gives it, checked on demand (the
// running version is 1.2.0).
TEST_F(AppUpdaterTest, ChecksOnDemandReportWhatTheFeedSays)
{
    // Spaces alone would not parse as JSON either, so the alert's text is what shows that the size
    // limit stopped the check and not the parser.
    const QByteArray tenMegabytes(10 * 1024 * 1024, ' ');
    struct Case {
        const char* name;
        QByteArray response; // empty: the server never answers
        // The buttons to press, by index and in order: 0 is Download and 1 is Later. The row
        // without a browser gets a second alert after its one answer.
        std::deque<int> answers;
        bool openerWorks;
        QStringList messages;
        QString text; // of the first alert, when it matters
        QList<QUrl> opened;
    };
    const QUrl page(QStringLiteral("https://tidewhelk.example/download"));
    const QString latest = QStringLiteral("Tidewhelk 1.2.0 is currently the latest version available.");
    // The version "1.10.0" is newer than 1.2.0 only when compared by number. The row with a file:
    // page has a Download answer ready, so an alert that wrongly offered the page would show up in
    // the opened list.
    const Case cases[] = {
        { "newer, Download…", answer(feed("1.10.0")), { 0 }, true, { newVersionMessage }, {}, { page } },
        { "newer, Later", answer(feed("1.10.0")), { 1 }, true, { newVersionMessage }, {}, {} },
        { "newer, no browser", answer(feed("1.3")), { 0 }, false,
            { newVersionMessage, QStringLiteral("Could not open the download page") }, {}, { page } },
        { "equal", answer(feed("1.2.0")), {}, true, { upToDateMessage }, latest, {} },
        { "equal, fewer numbers", answer(feed("1.2")), {}, true, { upToDateMessage }, latest, {} },
        { "older", answer(feed("1.1.9")), {}, true, { upToDateMessage }, latest, {} },
        { "10 MB, declared", answer(tenMegabytes), {}, true, { failedMessage },
            QStringLiteral("The update information is larger than 64 KiB."), {} },
        { "10 MB, undeclared", answer(tenMegabytes, false), {}, true, { failedMessage },
            QStringLiteral("The update information is larger than 64 KiB."), {} },
        { "malformed JSON", answer("{\"version\": \"1.3\", "), {}, true, { failedMessage },
            QStringLiteral("The update information could not be read."), {} },
        { "a file: page", answer(feed("9.0", "file:///usr/bin/tidewhelk")), { 0 }, true, { failedMessage },
            QStringLiteral("The update information could not be read."), {} },
        { "redirect to http", redirectTo(QStringLiteral("http://updates.example.com/feed.json")), {}, true,
            { failedMessage }, QStringLiteral("The update feed was redirected to an address that is not secure."), {} },
        { "redirect on this machine", redirectTo(server.url(QStringLiteral("/equal")).toString()), {}, true,
            { upToDateMessage }, latest, {} },
        { "not found", answer("", true, "404 Not Found"), {}, true, { failedMessage }, {}, {} },
        { "never answers", QByteArray(), {}, true, { failedMessage },
            QStringLiteral("The update server did not answer in time."), {} },
    };
    // The target of the local redirect row. It is also counted among the expected paths at the
    // end.
    server.responses["/equal"] = answer(feed("1.2.0"));
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A short timeout only where the server stays silent, so that a busy
        // machine never turns an answer into a timeout.
        const std::unique_ptr<AppUpdater> updater = makeUpdater(test.response.isEmpty() ? 100ms : 60s);
        // A path of its own for each row (/feed0, /feed1 and so on) lets the last check tell which
        // feeds were asked for.
        const QByteArray path = "/feed" + QByteArray::number(index++);
        // The silent row gets no entry at all, since an empty entry would still make the server
        // close the connection.
        if (!test.response.isEmpty())
            server.responses[path] = test.response;
        setFeed(server.url(QString::fromLatin1(path)).toString());
        opened.clear();
        openerWorks = test.openerWorks;
        // Made before the check starts, so that it is in place when the first alert comes.
        RecordingAlertPresenter alerts(test.answers);

        waitForTask(updater->checkForUpdates());
        QStringList messages;
        for (const Alert& alert : alerts.alerts)
            messages.append(alert.message);
        EXPECT_EQ(messages, test.messages);
        // A failed EXPECT above does not stop the test, so the list may be empty here and must not
        // be indexed blindly.
        if (!test.text.isEmpty() && !alerts.alerts.empty()) {
            EXPECT_EQ(alerts.alerts[0].informativeText, test.text);
        }
        EXPECT_EQ(opened, test.opened);
        EXPECT_FALSE(updater->isChecking());
    }
    // Every feed was asked for, and the redirect's target on this machine. (Qt
    // may ask again for a feed it was told to abort, so paths are compared, not
    // requests.)
    std::set<QByteArray> expected { "/equal" };
    for (int i = 0; i < index; ++i)
        expected.insert("/feed" + QByteArray::number(i));
    EXPECT_EQ(std::set<QByteArray>(server.requests.begin(), server.requests.end()), expected);
}

TEST_F(AppUpdaterTest, AnUpdateOffersTheVersionsAndTheDownload)
{
    server.responses["/feed"] = answer(feed("1.3.0"));
    setFeed(server.url(QStringLiteral("/feed")).toString());
    RecordingAlertPresenter alerts({ 1 });
    // The temporary updater lives until the end of the statement, and so until the wait is over.
    waitForTask(makeUpdater()->checkForUpdates());
    ASSERT_EQ(alerts.alerts.size(), 1u);
    // Compares the whole alert, including the button order that the answers 0 and 1 rely on
    // elsewhere.
    EXPECT_EQ(alerts.alerts[0],
        (Alert { Alert::Style::informational, newVersionMessage,
            QStringLiteral("Tidewhelk 1.3.0 is available; you have 1.2.0. Would you like to open its download page?"),
            { QStringLiteral("Download\u2026"), QStringLiteral("Later") } }));
}

// Over https the server must prove its name with a certificate this machine
// trusts, and a redirect may not give up https, even to this machine. (Each
// trust setting gets its own updater: a network manager keeps what it learnt
// of a server's TLS.)
TEST_F(AppUpdaterTest, SecureFeedsNeedATrustedServer)
{
    // The fixture's plain server runs alongside this one and serves as the target of the
    // downgrade. It has a good feed ready there, so following the redirect would succeed and be
    // noticed.
    FeedServer secure(FeedServer::Security::tls);
    secure.responses["/feed"] = answer(feed("1.3.0"));
    secure.responses["/downgrade"] = redirectTo(server.url(QStringLiteral("/plain")).toString());
    server.responses["/plain"] = answer(feed("1.3.0"));
    setFeed(secure.url(QStringLiteral("/feed")).toString());
    {
        SCOPED_TRACE("a certificate nobody vouches for");
        // Download is prepared as the answer, so an update offered despite the bad certificate
        // would open the page and fail the check on opened.
        RecordingAlertPresenter alerts({ 0 });
        waitForTask(makeUpdater()->checkForUpdates());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, failedMessage);
        EXPECT_TRUE(alerts.alerts[0].informativeText.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << alerts.alerts[0].informativeText.toStdString();
        // The request is sent only after the TLS handshake, so a refused certificate means that no
        // path reaches the server.
        EXPECT_TRUE(secure.requests.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
    }

    // Declared before the updater, so it is in force when the updater is made and is undone only
    // after the updater is gone.
    const TrustingFeedServer trusted;
    const std::unique_ptr<AppUpdater> updater = makeUpdater();
    {
        SCOPED_TRACE("a trusted certificate");
        RecordingAlertPresenter alerts({ 0 });
        waitForTask(updater->checkForUpdates());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, newVersionMessage) << alerts.alerts[0].informativeText.toStdString();
        EXPECT_EQ(opened, QList<QUrl> { QUrl(QStringLiteral("https://tidewhelk.example/download")) });
    }
    {
        SCOPED_TRACE("a redirect to http");
        setFeed(secure.url(QStringLiteral("/downgrade")).toString());
        RecordingAlertPresenter alerts;
        waitForTask(updater->checkForUpdates());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].informativeText,
            QStringLiteral("The update feed was redirected to an address that is not secure."));
        // The redirect is refused before it is followed: the plain server is never contacted.
        EXPECT_TRUE(server.requests.isEmpty());
    }
    // One request for each of the two trusted checks, in order; the refused one added none.
    EXPECT_EQ(secure.requests, (QList<QByteArray> { "/feed", "/downgrade" }));
}

// Without a feed the system's package manager brings updates; a feed that is
// not secure is never asked.
TEST_F(AppUpdaterTest, FeedAddressesAreCheckedBeforeAnyRequest)
{
    // One updater serves all the rows, which also shows that a failed check does not block the
    // next one.
    const std::unique_ptr<AppUpdater> updater = makeUpdater();
    const std::pair<const char*, const char*> cases[] = {
        { "", "Updates come with your system's package manager" },
        { "   ", "Updates come with your system's package manager" },
        { "http://updates.example.com/feed.json", "Could not check for updates" },
        { "file:///etc/hostname", "Could not check for updates" },
        { "feed.json", "Could not check for updates" },
    };
    for (const auto& [address, message] : cases) {
        SCOPED_TRACE(address);
        setFeed(QString::fromLatin1(address));
        RecordingAlertPresenter alerts;
        waitForTask(updater->checkForUpdates());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, QString::fromLatin1(message));
    }
    // A key that is absent is a different state from one stored as an empty string, so it is
    // checked separately.
    preferences.store().remove(AppUpdater::feedURLKey);
    RecordingAlertPresenter alerts;
    waitForTask(updater->checkForUpdates());
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(AppUpdaterTest, BackgroundChecksSpeakOnlyOfAnUpdate)
{
    server.responses["/newer"] = answer(feed("2.0"));
    server.responses["/equal"] = answer(feed("1.2.0"));
    // An array that is never closed, so parsing fails.
    server.responses["/malformed"] = answer("[");
    // The number is how many alerts may appear. Failures that an on-demand check would report
    // (malformed, silent, not secure, no feed) must give none here.
    const std::pair<QString, size_t> cases[] = {
        { server.url(QStringLiteral("/newer")).toString(), 1 },
        { server.url(QStringLiteral("/equal")).toString(), 0 },
        { server.url(QStringLiteral("/malformed")).toString(), 0 },
        { server.url(QStringLiteral("/silent")).toString(), 0 },
        { QStringLiteral("http://updates.example.com/feed.json"), 0 },
        { QString(), 0 },
    };
    for (const auto& [address, alertCount] : cases) {
        SCOPED_TRACE(address.toStdString());
        // No response is prepared for this path, so the check can end only by timeout; the short
        // one keeps the test quick.
        const bool silent = address.endsWith(QLatin1String("/silent"));
        const std::unique_ptr<AppUpdater> updater = makeUpdater(silent ? 100ms : 60s);
        setFeed(address);
        // Later is the answer to the one expected alert, so no page is opened.
        RecordingAlertPresenter alerts({ 1 });
        waitForTask(updater->checkInBackground());
        EXPECT_EQ(alerts.alerts.size(), alertCount);
    }
}

TEST_F(AppUpdaterTest, AskingDuringABackgroundCheckHearsItsOutcome)
{
    server.responses["/equal"] = answer(feed("1.2.0"));
    setFeed(server.url(QStringLiteral("/equal")).toString());
    const std::unique_ptr<AppUpdater> updater = makeUpdater();
    RecordingAlertPresenter alerts;
    // The task runs as soon as it is called, up to its first real wait, so the check is already
    // under way on the next line.
    QCoro::Task<> background = updater->checkInBackground();
    EXPECT_TRUE(updater->isChecking());
    // Joins the running check instead of starting another. A background check says nothing about
    // an equal version, so the single alert can only come from this question, and the single
    // request shows that the feed was fetched once.
    waitForTask(updater->checkForUpdates());
    // The background task is also waited for, so that it has finished before the updater and the
    // alerts are destroyed.
    waitForTask(std::move(background));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0].message, upToDateMessage);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(AppUpdaterTest, AutomaticChecksAreAStoredChoiceAndOffUnderTests)
{
    // The rest relies on this variable, which keeps the updater from starting its own checks, so
    // the test stops here if it is missing.
    ASSERT_TRUE(qEnvironmentVariableIsSet(AppUpdater::testEnvironmentVariable));
    // Nothing is stored yet, so this is the default: on.
    EXPECT_TRUE(makeUpdater()->automaticallyChecks());
    // Stored before the next updater is made, which must then come up with the choice switched
    // off.
    preferences.store().setValue(AppUpdater::automaticallyChecksKey, false);
    const std::unique_ptr<AppUpdater> updater = makeUpdater();
    EXPECT_FALSE(updater->isStarted());
    EXPECT_FALSE(updater->automaticallyChecks());

    QSignalSpy changed(updater.get(), &AppUpdater::automaticallyChecksChanged);
    updater->setAutomaticallyChecks(true);
    // Setting the same value again must not signal, so the count stays at 1.
    updater->setAutomaticallyChecks(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(preferences.store().value(AppUpdater::automaticallyChecksKey), nlohmann::json(true));
    updater->setAutomaticallyChecks(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(preferences.store().value(AppUpdater::automaticallyChecksKey), nlohmann::json(false));
}

// Outside the test harness the updater checks once it starts, and again at
// every interval, saying nothing while no update exists.
TEST_F(AppUpdaterTest, StartedUpdaterChecksAtStartAndThenEveryInterval)
{
    // Must come before any updater is made here, and lasts to the end of the test, after both
    // updaters are gone.
    const WithoutEnvironmentVariable outsideTests(AppUpdater::testEnvironmentVariable);
    server.responses["/newer"] = answer(feed("1.3.0"));
    server.responses["/equal"] = answer(feed("1.2.0"));
    {
        // The feed and the alert recorder are set up before the updater, because it begins its
        // check without being asked.
        setFeed(server.url(QStringLiteral("/newer")).toString());
        RecordingAlertPresenter alerts({ 1 });
        const std::unique_ptr<AppUpdater> updater = makeUpdater();
        EXPECT_TRUE(updater->isStarted());
        QSignalSpy checking(updater.get(), &AppUpdater::isCheckingChanged);
        // One signal marks the start of the check and one its end. Each wait may return after a
        // single signal, hence the loop; a wait that times out fails the test instead of hanging
        // it. The spy is attached after construction, so the check must not begin inside the
        // constructor.
        while (checking.count() < 2)
            ASSERT_TRUE(checking.wait());
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].message, newVersionMessage);
    }
    {
        setFeed(server.url(QStringLiteral("/equal")).toString());
        RecordingAlertPresenter alerts;
        // With 20 milliseconds between checks, several of them fit into a short test.
        const std::unique_ptr<AppUpdater> updater = makeUpdater(60s, 20ms);
        QSignalSpy connections(server.server.get(), &QTcpServer::pendingConnectionAvailable);
        // The server closes each connection after its answer, so a later check has to connect
        // again. Three connections therefore go beyond the check at the start.
        while (connections.count() < 3)
            ASSERT_TRUE(connections.wait());
        EXPECT_TRUE(alerts.alerts.empty());
    }
}

} // namespace
