#pragma once

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

// The user's preferences: typed JSON values under text keys, kept in one JSON
// object file ($XDG_CONFIG_HOME/kelpworks/Tidewhelk.json by default).
//
// The file is read once, when the store is made; the values then live in
// memory. Reads may come from any thread (render work reads the limits) and
// take a shared lock. Writes happen on the main thread; each one is saved at
// once, atomically, and announced through valueChanged. Readers apply their
// own defaults and clamps (see AppSettings); the store only keeps values.
class PreferenceStore : public QObject {
    Q_OBJECT
public:
    // A store backed by a file. A file that cannot be read as a JSON object (a
    // pipe, a folder, text that is not JSON or nests deeper than any
    // preferences do) is moved aside as "<name>.bad-<UTC time>" (so it is never
    // lost), one line on standard error says so, and the store starts empty.
    // Reading never blocks.
    explicit PreferenceStore(const QString& filePath, QObject* parent = nullptr);

    // A store that lives in memory only (tests).
    PreferenceStore();

    // The store every reader uses: the one a ScopedPreferenceStore installed,
    // else the user's file store, made on first use.
    static PreferenceStore& shared();

    // $XDG_CONFIG_HOME/kelpworks/Tidewhelk.json (XDG default ~/.config).
    static QString defaultFilePath();

    QString filePath() const { return filePath_; }

    // Why the file could not be used when the store was made, and where the
    // bad copy was kept (none when it could not be moved aside).
    struct LoadProblem {
        QString reason; // "is damaged", "is not a regular file", "could not be read"
        std::optional<QString> keptAs;

        bool operator==(const LoadProblem&) const = default;
    };
    // The problem met on loading, given once: the window tells the user at
    // start and later calls give none. Main thread.
    std::optional<LoadProblem> takeLoadProblem();

    // Any thread.
    std::optional<nlohmann::json> value(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Why the file could not be written, given once: the first failed write
    // after a good one (or since the start) sets it and announces
    // saveProblemArose; later failures add nothing until a write works again.
    // Main thread.
    std::optional<QString> takeSaveProblem();

    // Main thread. Announce only real changes. Return false when the change
    // could not be saved to the file (it still holds in memory, and the file
    // keeps what it held), and say why in one line on standard error and
    // through takeSaveProblem. Text that
    // is not valid UTF-8 (in the key or anywhere in the value) is kept with each
    // invalid sequence replaced by U+FFFD, so that the file can always be
    // written.
    bool setValue(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);

signals:
    void valueChanged(const QString& key);
    // A write failed after the last one worked; takeSaveProblem says why.
    void saveProblemArose();

private:
    void load();
    bool save(const nlohmann::json& snapshot);

    QString filePath_;
    bool savingAllowed_ = true;
    std::optional<LoadProblem> loadProblem_;
    std::optional<QString> saveProblem_;
    bool saveFailing_ = false; // the last write failed
    mutable std::shared_mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

// Installs a fresh store as PreferenceStore::shared() while it lives: in
// memory, or over the file at `filePath`.
class ScopedPreferenceStore {
public:
    ScopedPreferenceStore();
    explicit ScopedPreferenceStore(const QString& filePath);
    ~ScopedPreferenceStore();
    ScopedPreferenceStore(const ScopedPreferenceStore&) = delete;
    ScopedPreferenceStore& operator=(const ScopedPreferenceStore&) = delete;

    PreferenceStore& store() { return store_; }

private:
    PreferenceStore store_;
    PreferenceStore* previous_;
};
