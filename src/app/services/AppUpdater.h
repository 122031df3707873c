#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class CommandRegistry;
class QNetworkAccessManager;

// What an update feed announces: the newest version and its download page.
struct UpdateFeed {
    QString version;
    QUrl url; // https only

    bool operator==(const UpdateFeed&) const = default;

    // The feed's JSON text, {"version": "1.2.0", "url": "https://…"}. None when
    // it is not such an object, the version is not dotted numbers or the page
    // is not an https address.
    static std::optional<UpdateFeed> parsed(const QByteArray& text);
};

// −1, 0 or 1 as version a is older than, equal to or newer than b, compared
// number by number ("1.10" is newer than "1.9"; "1.2" equals "1.2.0"). None when
// either is not dotted numbers of up to nine digits each.
std::optional<int> compareVersions(const QString& a, const QString& b);

// Whether an update feed may be fetched from `url`: https, or plain http to
// this machine only (a feed served locally, as in tests).
bool isAllowedFeedURL(const QUrl& url);
// Whether a feed fetched from `from` may follow a redirect to `to`: an allowed
// feed address that does not give up https.
bool isAllowedFeedRedirect(const QUrl& from, const QUrl& to);

// The text shown when no newer version exists: "Tidewhelk 1.2.0 is currently
// the latest version available." The name is the display name, else the
// application's name, else "Tidewhelk".
QString noUpdateText(const QString& displayName, const QString& applicationName, const QString& version);

// Tells the user about newer versions of Tidewhelk. It reads a small JSON feed
// at the address in the preference "updateFeedURL" (empty by default: the
// system's package manager brings updates) and, for a newer version, offers to
// open its download page in the browser. Nothing is downloaded or run.
//
// A check the user asks for reports every outcome; automatic checks (at start
// and then daily, while automaticallyChecks is on) speak only of an update. The
// feed is outside input: its address must be https (http only to this
// machine), redirects may not leave https, the answer is capped at 64 KiB and
// must come within the transfer timeout, and the page is opened only when it is
// an https address.
//
// Published: automaticallyChecks and isChecking, each signal emitted only on a
// real change. Main thread only; a running check refers to the updater, which
// must outlive it.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    static constexpr const char* feedURLKey = "updateFeedURL";
    static constexpr const char* automaticallyChecksKey = "automaticallyChecksForUpdates";
    // Set by the test harness: automatic checks never start in a test process.
    static constexpr const char* testEnvironmentVariable = "TIDEWHELK_TEST_ENVIRONMENT";
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    struct Configuration {
        // The running version; appShortVersion() when empty.
        QString currentVersion;
        // Opens the download page; QDesktopServices::openUrl when empty. False
        // when it could not.
        std::function<bool(const QUrl&)> openURL;
        // The longest a whole fetch may take, redirects included.
        std::chrono::milliseconds transferTimeout { std::chrono::seconds(30) };
        std::chrono::milliseconds checkInterval { std::chrono::hours(24) };
    };

    explicit AppUpdater(QObject* parent = nullptr);
    explicit AppUpdater(Configuration configuration, QObject* parent = nullptr);

    // Whether automatic checks run in this process: false under the test
    // harness, where the updater exists but never checks by itself.
    bool isStarted() const { return isStarted_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // Stores the choice; turning it off stops the daily checks at once.
    void setAutomaticallyChecks(bool automaticallyChecks);
    bool isChecking() const { return isChecking_; }
    const QString& currentVersion() const { return configuration_.currentVersion; }

    // "Check for Updates…": reports whatever it finds. While another check
    // runs, that one reports in full instead.
    QCoro::Task<> checkForUpdates();
    // A check that speaks only of an update; nothing while another check runs.
    QCoro::Task<> checkInBackground();

    // Registers "Check for Updates…" and "Check for Updates Automatically",
    // checked while automaticallyChecks holds; `commands` is refreshed when
    // it changes.
    void registerCommands(CommandRegistry& commands);

signals:
    void automaticallyChecksChanged(bool automaticallyChecks);
    void isCheckingChanged(bool isChecking);

private:
    struct Outcome;

    QCoro::Task<> check(bool userAsked);
    QCoro::Task<Outcome> fetchFeed(QUrl url);
    void report(const Outcome& outcome, bool userAsked);
    void setChecking(bool checking);
    void scheduleChecks();

    Configuration configuration_;
    QNetworkAccessManager* network_;
    QTimer dailyCheck_;
    bool isStarted_ = false;
    bool automaticallyChecks_ = true;
    bool isChecking_ = false;
    bool userAsked_ = false;
};
