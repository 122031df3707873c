#include "core/PreferenceStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<PreferenceStore*> installedStore { nullptr };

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
    static PreferenceStore* userStore = new PreferenceStore(defaultFilePath());
    return *userStore;
}

void PreferenceStore::load()
{
    QFile file(filePath_);
    if (!file.exists())
        return;

    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        const QByteArray bytes = file.readAll();
        file.close();
        nlohmann::json parsed = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        if (parsed.is_object()) {
            values_ = std::move(parsed);
            return;
        }
    }

    // Keep the bad file beside, never overwrite it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString backup = filePath_ + QStringLiteral(".bad-") + stamp;
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = filePath_ + QStringLiteral(".bad-") + stamp + QLatin1Char('-') + QString::number(n);
    const QString reason = readable ? QStringLiteral("is not a JSON object") : QStringLiteral("could not be read");
    if (QFile::rename(filePath_, backup) || QFile::copy(filePath_, backup)) {
        warn(QStringLiteral("Tidewhelk: preferences file %1 %2; kept it as %3 and started with defaults")
                 .arg(filePath_, reason, backup));
    } else {
        savingAllowed_ = false;
        warn(QStringLiteral("Tidewhelk: preferences file %1 %2 and could not be kept aside; "
                            "started with defaults and will not write preferences this session")
                 .arg(filePath_, reason));
    }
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
    nlohmann::json snapshot;
    {
        std::unique_lock lock(mutex_);
        const auto found = values_.find(key);
        if (found != values_.end() && *found == value)
            return true;
        values_[key] = std::move(value);
        snapshot = values_;
    }
    const bool saved = save(snapshot);
    emit valueChanged(QString::fromStdString(key));
    return saved;
}

bool PreferenceStore::remove(const std::string& key)
{
    nlohmann::json snapshot;
    {
        std::unique_lock lock(mutex_);
        if (values_.erase(key) == 0)
            return true;
        snapshot = values_;
    }
    const bool saved = save(snapshot);
    emit valueChanged(QString::fromStdString(key));
    return saved;
}

bool PreferenceStore::save(const nlohmann::json& snapshot)
{
    if (filePath_.isEmpty())
        return true; // in-memory store
    if (!savingAllowed_)
        return false;
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    QSaveFile file(filePath_);
    const std::string text = snapshot.dump(2) + "\n";
    if (file.open(QIODevice::WriteOnly) && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit())
        return true;
    warn(QStringLiteral("Tidewhelk: could not save preferences to %1: %2").arg(filePath_, file.errorString()));
    return false;
}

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
    installedStore.store(previous_, std::memory_order_release);
}
