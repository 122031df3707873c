/*
 * Keeps a JSON object in memory behind a shared mutex and has a background thread write copies of
 * it to disk. A change updates values_, then raises savesRequested_ under writerMutex_ and wakes
 * the writer, which copies values_, writes with neither lock held and queues the outcome back to
 * the store's own thread. The two mutexes are never held together, so they need no lock order.
 * savesRequested_ and savesDone_ tell the writer when there is work and flush() when to stop
 * waiting.
 */
#include "core/PreferenceStore.h"

#include "core/AtomicFileWriter.h"
#include "core/FolderMaker.h"
#include "core/JsonNesting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<PreferenceStore*> installedStore { nullptr };

// Preferences nest a few levels (the registry, the favourites); a file nested
// far deeper is damaged or hostile.
constexpr int maxNesting = 128;

void warn(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// The text as valid UTF-8, each invalid sequence replaced by U+FFFD, so that
// the file can always be written and reads back as what is kept in memory.
std::string validUtf8(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray encoded = decoded.toUtf8();
    return std::string(encoded.constData(), static_cast<size_t>(encoded.size()));
}

// The value with every text in it, object keys included, made valid UTF-8.
nlohmann::json withValidTexts(const nlohmann::json& value)
{
    if (value.is_string())
        return validUtf8(value.get_ref<const std::string&>());
    if (value.is_array()) {
        nlohmann::json result = nlohmann::json::array();
        for (const nlohmann::json& item : value)
            result.push_back(withValidTexts(item));
        return result;
    }
    if (value.is_object()) {
        nlohmann::json result = nlohmann::json::object();
        // Keys that become equal once repaired collapse into one entry, which keeps the value
        // visited last.
        for (const auto& [key, item] : value.items())
            result[validUtf8(key)] = withValidTexts(item);
        return result;
    }
    return value;
}

} // namespace

PreferenceStore::PreferenceStore(const QString& filePath, QObject* parent)
    : QObject(parent)
    , filePath_(filePath)
{
    load();
}

PreferenceStore::PreferenceStore() = default;

PreferenceStore::~PreferenceStore()
{
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(writerMutex_);
        // Set under the mutex: otherwise the writer could test its condition, miss the
        // notification and sleep on while join() waits.
        stopping_ = true;
    }
    writerWake_.notify_all();
    writer_.join();
}

QString PreferenceStore::defaultFilePath()
{
    QString configRoot = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configRoot.isEmpty() || !QDir::isAbsolutePath(configRoot))
        configRoot = QDir::homePath() + QStringLiteral("/.config");
    return configRoot + QStringLiteral("/kelpworks/Tidewhelk.json");
}

PreferenceStore& PreferenceStore::shared()
{
    if (PreferenceStore* store = installedStore.load(std::memory_order_acquire))
        return *store;
    // Never deleted, so it stays usable during static destruction; its destructor never runs, so
    // pending saves need a flush() before exit.
    static PreferenceStore* userStore = new PreferenceStore(defaultFilePath());
    return *userStore;
}

void PreferenceStore::load()
{
    bool opened = false;
    bool regular = false;
    bool readable = false;
    QByteArray bytes;
    // Opened without blocking, so that a pipe or a device at the path does not
    // hang the start; only a regular file is read.
    const int descriptor = ::open(QFile::encodeName(filePath_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // No file yet is the normal first start: the values stay empty, and nothing is reported or set
    // aside.
    if (descriptor < 0 && (errno == ENOENT || errno == ENOTDIR))
        return;
    if (descriptor >= 0) {
        opened = true;
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
            regular = true;
            QFile file;
            // Opening by descriptor leaves its ownership here, so it is closed separately below.
            if (file.open(descriptor, QIODevice::ReadOnly)) {
                bytes = file.readAll();
                readable = file.error() == QFileDevice::NoError;
            }
        }
        ::close(descriptor);
    }
    if (readable) {
        const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (jsonNestsWithin(text, maxNesting)) {
            // With exceptions off, a failed parse gives a discarded value, so broken text, an
            // empty file and a top-level array all fail the object test and go on to the backup.
            nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
            if (parsed.is_object()) {
                values_ = std::move(parsed);
                return;
            }
        }
    }

    // Keep the bad file beside, never overwrite it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString backup = filePath_ + QStringLiteral(".bad-") + stamp;
    // exists() follows links and is false for a dangling one, hence the second test. Taken names
    // get -2, then -3 and so on.
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); ++n)
        backup = filePath_ + QStringLiteral(".bad-") + stamp + QLatin1Char('-') + QString::number(n);
    const QString reason = opened && !regular ? QStringLiteral("is not a regular file")
        : readable                            ? QStringLiteral("is damaged")
                                              : QStringLiteral("could not be read");
    // A copy only of a regular file: opening anything else may block.
    if (QFile::rename(filePath_, backup) || (regular && QFile::copy(filePath_, backup))) {
        warn(QStringLiteral("Tidewhelk: preferences file %1 %2; kept it as %3 and started with defaults")
                 .arg(filePath_, reason, backup));
        loadProblem_ = LoadProblem { reason, backup };
    } else {
        // With no backup, the next save would replace the only copy of the user's file.
        savingAllowed_ = false;
        warn(QStringLiteral("Tidewhelk: preferences file %1 %2 and could not be kept aside; "
                            "started with defaults and will not write preferences this session")
                 .arg(filePath_, reason));
        loadProblem_ = LoadProblem { reason, std::nullopt };
    }
}

std::optional<PreferenceStore::LoadProblem> PreferenceStore::takeLoadProblem()
{
    return std::exchange(loadProblem_, std::nullopt);
}

std::optional<nlohmann::json> PreferenceStore::value(std::string_view key) const
{
    std::shared_lock lock(mutex_);
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return *found;
}

bool PreferenceStore::contains(std::string_view key) const
{
    std::shared_lock lock(mutex_);
    return values_.contains(key);
}

bool PreferenceStore::setValue(const std::string& rawKey, nlohmann::json rawValue)
{
    const std::string key = validUtf8(rawKey);
    nlohmann::json value = withValidTexts(rawValue);
    {
        std::unique_lock lock(mutex_);
        const auto found = values_.find(key);
        // JSON equality compares numbers across types: setting 1.0 over a stored 1 counts as no
        // change and keeps the integer.
        if (found != values_.end() && *found == value)
            return true;
        values_[key] = std::move(value);
    }
    // Both steps run after the lock is released: a slot that calls value() would otherwise lock
    // mutex_ again on the same thread and could deadlock.
    const bool saving = requestSave();
    emit valueChanged(QString::fromStdString(key));
    return saving;
}

bool PreferenceStore::remove(const std::string& key)
{
    {
        std::unique_lock lock(mutex_);
        if (values_.erase(key) == 0)
            return true;
    }
    const bool saving = requestSave();
    emit valueChanged(QString::fromStdString(key));
    return saving;
}

void PreferenceStore::setBeforeSaveHook(std::function<void()> hook)
{
    std::lock_guard lock(writerMutex_);
    beforeSave_ = std::move(hook);
}

bool PreferenceStore::requestSave()
{
    if (filePath_.isEmpty())
        return true; // in-memory store
    if (!savingAllowed_)
        return false;
    {
        std::lock_guard lock(writerMutex_);
        // Raised after values_ has changed, so a writer that sees this count copies the change
        // too.
        ++savesRequested_;
        if (!writer_.joinable())
            writer_ = std::thread([this] { writeSaves(); });
    }
    writerWake_.notify_one();
    return true;
}

void PreferenceStore::writeSaves()
{
    for (;;) {
        std::function<void()> beforeSave;
        {
            std::unique_lock lock(writerMutex_);
            writerWake_.wait(lock, [this] { return stopping_ || savesDone_ < savesRequested_; });
            if (savesDone_ == savesRequested_)
                return; // stopping, with nothing left to save
            // Copied so that the hook runs unlocked; one that holds a save would otherwise block
            // requestSave() on the main thread.
            beforeSave = beforeSave_;
        }
        if (beforeSave)
            beforeSave();
        uint64_t requested = 0;
        {
            std::lock_guard lock(writerMutex_);
            // Requests made up to here share this save: with savesDone_ at 0 and three requests,
            // one write settles all three. A fourth arriving later leaves savesDone_ at 3 and
            // causes another pass, even if its value was already in the snapshot.
            requested = savesRequested_;
        }
        // Taken after the request was read, so the save holds at least every
        // change asked for by then.
        nlohmann::json snapshot;
        {
            std::shared_lock lock(mutex_);
            snapshot = values_;
        }
        std::optional<QString> problem;
        // An exception leaving a thread function ends the process, so it becomes an ordinary save
        // problem.
        try {
            FolderMaker::makePath(QFileInfo(filePath_).absolutePath());
            const std::string text = snapshot.dump(2) + "\n";
            AtomicFileWriter file(filePath_);
            if (!(file.open() && file.write(text) && file.commit()))
                problem = file.errorString();
        } catch (const std::exception& error) {
            problem = QString::fromUtf8(error.what());
        }
        if (problem)
            warn(QStringLiteral("Tidewhelk: could not save preferences to %1: %2").arg(filePath_, *problem));
        {
            std::lock_guard lock(writerMutex_);
            // A failed save counts as done as well, so flush() does not wait for a success that
            // may never come and the writer does not retry in a loop.
            savesDone_ = requested;
            outcomes_.push_back(std::move(problem));
        }
        writerDone_.notify_all();
        // Queued to the thread the store belongs to. When flush() has already taken the outcomes,
        // the late call finds an empty list and does nothing.
        QMetaObject::invokeMethod(this, &PreferenceStore::reportSaves, Qt::QueuedConnection);
    }
}

void PreferenceStore::reportSaves()
{
    std::vector<std::optional<QString>> outcomes;
    {
        std::lock_guard lock(writerMutex_);
        outcomes.swap(outcomes_);
    }
    for (std::optional<QString>& problem : outcomes) {
        if (!problem) {
            saveFailing_ = false;
            continue;
        }
        // Outcomes good, bad, bad, good, bad announce two problems: the first bad one of each run.
        if (!std::exchange(saveFailing_, true)) {
            saveProblem_ = std::move(problem);
            emit saveProblemArose();
        }
    }
}

bool PreferenceStore::flush()
{
    if (filePath_.isEmpty())
        return true;
    if (!savingAllowed_)
        return false;
    const auto waitForSaves = [this] {
        {
            std::unique_lock lock(writerMutex_);
            // Returns at once when no writer was ever started, as both counts are 0.
            writerDone_.wait(lock, [this] { return savesDone_ == savesRequested_; });
        }
        reportSaves();
    };
    waitForSaves();
    // The file lacks what the last save failed to write: one more try, as
    // the disk may have room again.
    if (saveFailing_) {
        requestSave();
        waitForSaves();
    }
    return !saveFailing_;
}

std::optional<QString> PreferenceStore::takeSaveProblem()
{
    return std::exchange(saveProblem_, std::nullopt);
}

// store_ is declared before previous_, so it is fully built before other threads can reach it
// through shared().
ScopedPreferenceStore::ScopedPreferenceStore()
    : previous_(installedStore.exchange(&store_, std::memory_order_acq_rel))
{
}

ScopedPreferenceStore::ScopedPreferenceStore(const QString& filePath)
    : store_(filePath)
    , previous_(installedStore.exchange(&store_, std::memory_order_acq_rel))
{
}

ScopedPreferenceStore::~ScopedPreferenceStore()
{
    // Runs before store_ is destroyed, so shared() stops handing it out first. Nested instances
    // must end in reverse order, or a dead store is put back.
    installedStore.store(previous_, std::memory_order_release);
}
