#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which plug-in each thread is working in, kept on disk while the work goes on,
// so that the start after a crash can tell which plug-in took the application
// down and with which document.
//
// While recording, each thread that does plug-in work has one small file of its
// own in the recording folder, "<process>-<thread>.work", rewritten in place
// (never synced: the kernel keeps what a crashed process wrote) whenever a work
// begins or ends: one line per work going on, empty when there is none. A thread
// that ends without work removes its file; a process that ends normally removes
// all of its files (stopRecording), and so does an exit() called outside any
// plug-in work. A process that crashes, or that a plug-in ends from inside a
// call (exit() during its work), leaves its lines behind, with
// "<process>.document", the document it had open or was opening.
//
// The folder is read at every start before the window exists: only regular
// files of ours are read, never through a link, without blocking and a few
// kilobytes at most, and our own files are made anew (never written through
// whatever stands at their names).
//
// Outside the application (helpers, tools, most tests) nothing is recorded and a
// Scope costs an atomic read.
class PluginWork {
public:
    // What the plug-in is doing; stored by the raw texts.
    enum class Kind {
        making, // an instance is made (bundle opened, class made and initialised)
        loadingState,
        rendering, // an effect's render pass
        renderingNote, // an instrument's note render
        editorAudio, // the editor instance processes for its open window
        editorView, // the plug-in's editor view is shown
    };

    // Which plug-in: its bundle and class (empty: the bundle's default class), and
    // the name to tell the user.
    struct Plugin {
        std::string bundlePath;
        std::string classID;
        std::string name;

        bool operator==(const Plugin&) const = default;
    };

    struct Record {
        Kind kind = Kind::rendering;
        Plugin plugin;

        bool operator==(const Record&) const = default;
    };

    // What one process that died during plug-in work left behind.
    struct Crash {
        // Every work that was going on, thread by thread.
        std::vector<Record> works;
        // The document that was open or being opened; none for an untitled one.
        std::optional<QString> documentPath;

        bool operator==(const Crash&) const = default;
    };

    // What processes that died during plug-in work left behind.
    struct LeftBehind {
        // One per process, the latest first (by the time it last wrote a record),
        // at most maxCrashesKept.
        std::vector<Crash> crashes;
        // Crashes older than those, counted only.
        int earlierCrashes = 0;
    };

    // What one start reads of the folder: a record's first bytes (a record of
    // ours holds a few lines of a few hundred bytes), the crashes it keeps, and
    // the folder entries it looks at (the rest wait for a later start).
    static constexpr size_t maxRecordBytes = 8192;
    static constexpr size_t maxCrashesKept = 20;
    static constexpr size_t maxEntriesRead = 20000;

    // One work of the calling thread, on disk from its making to its end. Made
    // and ended on the same thread.
    class Scope {
    public:
        Scope(Kind kind, Plugin plugin);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        uint64_t id_ = 0;
    };

    PluginWork() = delete;

    // "<XDG state folder>/kelpworks/Tidewhelk/plugin-work".
    static QString defaultFolder();

    // Starts recording into `folder` (made when missing), with no document open.
    // Main thread, before plug-in work starts.
    static void startRecording(const QString& folder);
    // Removes this process's files and records no more: the end from here on is
    // an orderly one, whatever plug-in work still runs. Main thread at a normal
    // end; any thread once the process is ending.
    static void stopRecording();
    static bool isRecording();
    // The document now open or being opened (none: untitled). Main thread.
    static void setDocument(const std::optional<QString>& path);

    // Reads what processes that are gone left in `folder` and removes their files
    // (whatever they are); the files of processes still running (this one
    // included) stay. Any thread.
    static LeftBehind takeLeftBehind(const QString& folder);

    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view text);
};
