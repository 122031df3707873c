/*
 * Fetches a small JSON feed, compares the version it names with the running one and tells the user
 * the result. A timer or a command starts a check as a coroutine: check() judges the stored
 * address, awaits fetchFeed() and hands the resulting Outcome to report(). isChecking_ keeps
 * checks from overlapping, and userAsked_, read at the end, decides whether results other than an
 * update are shown. The free functions hold the rules for addresses and versions that the fetch,
 * its redirects and the parsed feed must meet.
 */
#include "app/services/AppUpdater.h"

#include "app/commands/CommandRegistry.h"
#include "app/services/AppVersion.h"
#include "app/services/Guarded.h"
#include "core/AlertPresenter.h"
#include "core/DetachedTask.h"
#include "core/AppSettings.h"
#include "core/PreferenceStore.h"
#include "core/SetIfChanged.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include <QCoro/QCoroNetworkReply>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

const QString defaultName = QStringLiteral("Tidewhelk");

std::optional<std::vector<int>> versionNumbers(const QString& version)
{
    // At most nine digits keep each part within an int (999999999 is below 2147483647), so toInt()
    // cannot overflow. Text such as "v1.2", "1..2" or an empty string does not match and gives no
    // value.
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{1,9}(\.\d{1,9})*$)"));
    if (!pattern.match(version).hasMatch())
        return std::nullopt;
    std::vector<int> numbers;
    for (const QString& part : version.split(QLatin1Char('.')))
        numbers.push_back(part.toInt());
    return numbers;
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureWebAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Deletes a reply once its signals are handled; it says nothing more to the
// coroutine whose frame its connections refer to.
struct SilenceAndDeleteLater {
    void operator()(QObject* object) const
    {
        object->disconnect();
        object->deleteLater();
    }
};

} // namespace

std::optional<UpdateFeed> UpdateFeed::parsed(const QByteArray& text)
{
    // With exceptions turned off, malformed text gives a discarded value. That is not an object,
    // so the next test rejects it along with arrays and bare values.
    const nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const auto version = root.find("version");
    const auto url = root.find("url");
    if (version == root.end() || !version->is_string() || url == root.end() || !url->is_string())
        return std::nullopt;
    UpdateFeed feed { QString::fromStdString(version->get<std::string>()),
        QUrl(QString::fromStdString(url->get<std::string>()), QUrl::StrictMode) };
    // Past this test a feed holds a version that can be compared and an https page; report()
    // relies on both without testing again.
    if (!versionNumbers(feed.version) || !isSecureWebAddress(feed.url))
        return std::nullopt;
    return feed;
}

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    std::optional<std::vector<int>> first = versionNumbers(a);
    std::optional<std::vector<int>> second = versionNumbers(b);
    if (!first || !second)
        return std::nullopt;
    // resize() pads the shorter list with zeros: "1.2" against "1.2.0" becomes {1, 2, 0} on both
    // sides and gives 0. The lists then compare number by number, so {1, 10} against {1, 9} gives
    // 1.
    const size_t length = std::max(first->size(), second->size());
    first->resize(length);
    second->resize(length);
    return *first < *second ? -1 : *first == *second ? 0 : 1;
}

bool isAllowedFeedURL(const QUrl& url)
{
    if (isSecureWebAddress(url))
        return true;
    return url.isValid() && url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isAllowedFeedRedirect(const QUrl& from, const QUrl& to)
{
    // A feed on this machine may move from http to https, but an https feed may not drop to http,
    // even on this machine.
    return isAllowedFeedURL(to) && !(from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"));
}

QString noUpdateText(const QString& displayName, const QString& applicationName, const QString& version)
{
    const QString name = !displayName.isEmpty() ? displayName : !applicationName.isEmpty() ? applicationName : defaultName;
    return name + QLatin1Char(' ') + version + QStringLiteral(" is currently the latest version available.");
}

// How one fetch of the feed ended.
struct AppUpdater::Outcome {
    enum class Kind { noFeed, failed, found };

    Kind kind = Kind::noFeed;
    QString error; // failed: why, for the user
    UpdateFeed feed; // found
};

AppUpdater::AppUpdater(QObject* parent)
    : AppUpdater(Configuration {}, parent)
{
}

AppUpdater::AppUpdater(Configuration configuration, QObject* parent)
    : QObject(parent)
    , configuration_(std::move(configuration))
    , network_(new QNetworkAccessManager(this))
    , isStarted_(!qEnvironmentVariableIsSet(testEnvironmentVariable))
    , automaticallyChecks_(AppSettings::readBool(automaticallyChecksKey).value_or(true))
{
    // The two defaults are filled in once here, so later code can use the version and call openURL
    // without testing for empty.
    if (configuration_.currentVersion.isEmpty())
        configuration_.currentVersion = appShortVersion();
    if (!configuration_.openURL)
        configuration_.openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    dailyCheck_.setInterval(configuration_.checkInterval);
    connect(&dailyCheck_, &QTimer::timeout, this,
        [this] { startDetached(checkInBackground(), QStringLiteral("checking for updates")); });
    // The timer has this object as its context, so the first check is dropped if the updater is
    // destroyed before the event loop runs.
    if (isStarted_ && automaticallyChecks_) {
        // Once the application's event loop runs.
        QTimer::singleShot(0, this, [this] { startDetached(checkInBackground(), QStringLiteral("checking for updates")); });
    }
    scheduleChecks();
}

void AppUpdater::setAutomaticallyChecks(bool automaticallyChecks)
{
    PreferenceStore::shared().setValue(automaticallyChecksKey, automaticallyChecks);
    if (setIfChanged(automaticallyChecks_, automaticallyChecks))
        emit automaticallyChecksChanged(automaticallyChecks_);
    // Starting a running timer resets it, so the next automatic check comes a full interval after
    // this call. Turning the choice on does not check at once.
    scheduleChecks();
}

void AppUpdater::scheduleChecks()
{
    if (isStarted_ && automaticallyChecks_)
        dailyCheck_.start();
    else
        dailyCheck_.stop();
}

QCoro::Task<> AppUpdater::checkForUpdates()
{
    // The running check reads userAsked_ only after its fetch, so setting it here turns a
    // background check into one that reports in full. This call returns without waiting for that
    // report.
    if (isChecking_) {
        userAsked_ = true;
        co_return;
    }
    co_await check(true);
}

QCoro::Task<> AppUpdater::checkInBackground()
{
    if (isChecking_)
        co_return;
    co_await check(false);
}

QCoro::Task<> AppUpdater::check(bool userAsked)
{
    // Set before the first suspension, so a request that joins during the fetch is not
    // overwritten.
    userAsked_ = userAsked;
    setChecking(true);
    const std::optional<std::string> address = AppSettings::readText(feedURLKey);
    const QString feedText = address ? QString::fromStdString(*address).trimmed() : QString();
    // Starts as noFeed and stays so when the preference is missing or blank; no request is made
    // then.
    Outcome outcome;
    if (!feedText.isEmpty()) {
        const QUrl feed(feedText, QUrl::StrictMode);
        if (isAllowedFeedURL(feed))
            outcome = co_await fetchFeed(feed);
        else
            outcome = { Outcome::Kind::failed,
                QStringLiteral("The update feed's address is not a secure web address (https)."), {} };
    }
    // Cleared before report(), so isChecking covers the fetch but not the alerts. report() takes
    // userAsked_ by value, so a check started meanwhile cannot change what this one says.
    setChecking(false);
    report(outcome, userAsked_);
}

// The address is taken by value so that the coroutine's frame owns it across the suspension.
QCoro::Task<AppUpdater::Outcome> AppUpdater::fetchFeed(QUrl url)
{
    QNetworkRequest request(url);
    // The system's trusted certificates, and a peer that cannot prove its name
    // fails the fetch: nothing here ever ignores a certificate error.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);
    // Under this policy each redirect waits until redirectAllowed() is emitted, which gives the
    // handler below the chance to refuse it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    const std::unique_ptr<QNetworkReply, SilenceAndDeleteLater> reply(network_->get(request));
    QNetworkReply* const raw = reply.get();

    bool timedOut = false;
    bool refusedRedirect = false;
    bool tooLarge = false;
    // Holds the address of the latest hop, so each redirect is judged against the one before it
    // and not against the first address.
    QUrl current = url;
    connect(raw, &QNetworkReply::redirected, [&](const QUrl& target) {
        if (isAllowedFeedRedirect(current, target)) {
            current = target;
            emit raw->redirectAllowed();
        } else {
            refusedRedirect = true;
            raw->abort();
        }
    });
    connect(raw, &QNetworkReply::metaDataChanged, [&] {
        // A missing length header reads as 0 and passes here; the count of received bytes below
        // then enforces the limit.
        if (raw->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxFeedBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    connect(raw, &QNetworkReply::downloadProgress, [&](qint64 received, qint64) {
        if (received > maxFeedBytes) {
            tooLarge = true;
            raw->abort();
        }
    });
    // Started once and not restarted by redirects or progress. abort() finishes the reply and so
    // resumes the wait below; the handler only has to record why.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, raw, [&] {
        timedOut = true;
        raw->abort();
    });
    deadline.start(configuration_.transferTimeout);

    co_await qCoro(raw).waitForFinished();
    deadline.stop();

    const auto failed = [](QString error) { return Outcome { Outcome::Kind::failed, std::move(error), {} }; };
    // The flags are tested before the reply's own error, because abort() leaves a general
    // "canceled" error that would hide the real reason.
    if (timedOut)
        co_return failed(QStringLiteral("The update server did not answer in time."));
    if (refusedRedirect)
        co_return failed(QStringLiteral("The update feed was redirected to an address that is not secure."));
    if (tooLarge || reply->bytesAvailable() > maxFeedBytes)
        co_return failed(QStringLiteral("The update information is larger than 64 KiB."));
    if (reply->error() != QNetworkReply::NoError)
        co_return failed(reply->errorString());
    const std::optional<UpdateFeed> feed = UpdateFeed::parsed(reply->readAll());
    if (!feed)
        co_return failed(QStringLiteral("The update information could not be read."));
    co_return Outcome { Outcome::Kind::found, {}, *feed };
}

void AppUpdater::report(const Outcome& outcome, bool userAsked)
{
    const QString& version = configuration_.currentVersion;
    // An empty optional compares as less than 0, so a running version that is not dotted numbers
    // leads to no offer.
    if (outcome.kind == Outcome::Kind::found && compareVersions(outcome.feed.version, version) > 0) {
        const Alert offer { Alert::Style::informational, QStringLiteral("A new version of Tidewhelk is available"),
            QStringLiteral("Tidewhelk %1 is available; you have %2. Would you like to open its download page?")
                .arg(outcome.feed.version, version),
            { QStringLiteral("Download\u2026"), QStringLiteral("Later") } };
        // Button 0 is Download. The page is opened only after that choice, and the warning shows
        // the address so the user can still reach it by hand.
        if (runAlert(offer) == 0 && !configuration_.openURL(outcome.feed.url)) {
            presentAlert(Alert { Alert::Style::warning, QStringLiteral("Could not open the download page"),
                outcome.feed.url.toString() });
        }
        return;
    }
    // An update has been offered above whoever asked; from here on a background check stays
    // silent, failures included.
    if (!userAsked)
        return;
    switch (outcome.kind) {
    case Outcome::Kind::noFeed:
        presentAlert(Alert { Alert::Style::informational,
            QStringLiteral("Updates come with your system's package manager"),
            QStringLiteral("This copy of Tidewhelk (version %1) is updated along with the rest of your system.")
                .arg(version) });
        break;
    case Outcome::Kind::failed:
        presentAlert(Alert { Alert::Style::warning, QStringLiteral("Could not check for updates"), outcome.error });
        break;
    // Reached when the feed's version is not newer, which includes a feed that names an older one.
    case Outcome::Kind::found:
        presentAlert(Alert { Alert::Style::informational, QStringLiteral("Tidewhelk is up to date"),
            noUpdateText(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName(), version) });
        break;
    }
}

void AppUpdater::setChecking(bool checking)
{
    if (setIfChanged(isChecking_, checking))
        emit isCheckingChanged(isChecking_);
}

void AppUpdater::registerCommands(CommandRegistry& commands)
{
    commands.add(CommandID::checkForUpdates, guardedBy(*this, [](AppUpdater& live) {
        startDetached(live.checkForUpdates(), QStringLiteral("checking for updates"));
    }));
    commands.add(CommandID::checkForUpdatesAutomatically,
        guardedBy(*this, [](AppUpdater& live) { live.setAutomaticallyChecks(!live.automaticallyChecks()); }), {},
        guardedBy(*this, [](const AppUpdater& live) { return live.automaticallyChecks(); }));
    // The unique connection keeps a second registration with the same registry from refreshing it
    // twice per change.
    connect(this, &AppUpdater::automaticallyChecksChanged, &commands, &CommandRegistry::refresh, Qt::UniqueConnection);
}
