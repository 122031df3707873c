#pragma once

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The user's preferences: typed JSON values under text keys, kept in one JSON
// object file ($XDG_CONFIG_HOME/kelpworks/Tidewhelk.json by default).
//
// The file is read once, when the store is made; the values then live in
// memory. Reads may come from any thread (render work reads the limits) and
// take a shared lock. Writes happen on the main thread, hold in memory at
// once and are announced through valueChanged; the file is written after each
// on a thread of its own, atomically, so that a large file never stalls the
// window. Saves land in order, each one of all the values at the time, and a
// burst of writes may share one save. flush() waits for the file to hold every
// write so far (at quit). Readers apply their own defaults and clamps (see
// AppSettings); the store only keeps values.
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

    // Why the file could not be written, given once: the first failed save
    // after a good one (or since the start) sets it and announces
    // saveProblemArose; later failures add nothing until a save works again.
    // A failed save says why in one line on standard error too; the change
    // still holds in memory, and the file keeps what it held. Main thread.
    std::optional<QString> takeSaveProblem();

    // Main thread. Announce only real changes. Return false when the store
    // will not write its file this session (it could not set a bad file
    // aside); the change still holds in memory. Text that is not valid UTF-8
    // (in the key or anywhere in the value) is kept with each invalid sequence
    // replaced by U+FFFD, so that the file can always be written.
    bool setValue(const std::string& key, nlohmann::json value);
    bool remove(const std::string& key);

    // Waits until the file holds every write so far, saving once more when the
    // last save failed; a failure is reported as above before this returns.
    // True when the file holds them. Main thread.
    bool flush();

    // Runs on the writer thread before each save; tests hold a save there.
    void setBeforeSaveHook(std::function<void()> hook);

    ~PreferenceStore() override; // flushes

signals:
    void valueChanged(const QString& key);
    // A save failed after the last one worked; takeSaveProblem says why.
    void saveProblemArose();

private:
    void load();
    // Asks the writer for a save of the values as they are now.
    bool requestSave();
    // The writer thread's loop.
    void writeSaves();
    // Takes the outcomes of the writer's saves, in order. Main thread.
    void reportSaves();

    QString filePath_;
    bool savingAllowed_ = true;
    std::optional<LoadProblem> loadProblem_;
    std::optional<QString> saveProblem_;
    bool saveFailing_ = false; // the last save failed
    mutable std::shared_mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();

    // The writer: a thread started with the first save.
    std::mutex writerMutex_;
    std::condition_variable writerWake_;
    std::condition_variable writerDone_;
    std::thread writer_;
    uint64_t savesRequested_ = 0;
    uint64_t savesDone_ = 0; // saved, or failed
    bool stopping_ = false;
    std::function<void()> beforeSave_;
    // Each finished save, in order: nothing when it worked, else why not.
    std::vector<std::optional<QString>> outcomes_;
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
