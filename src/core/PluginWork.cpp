#include "core/PluginWork.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array kinds { std::pair { PluginWork::Kind::making, std::string_view("making") },
    std::pair { PluginWork::Kind::loadingState, std::string_view("loadingState") },
    std::pair { PluginWork::Kind::rendering, std::string_view("rendering") },
    std::pair { PluginWork::Kind::renderingNote, std::string_view("renderingNote") },
    std::pair { PluginWork::Kind::editorAudio, std::string_view("editorAudio") },
    std::pair { PluginWork::Kind::editorView, std::string_view("editorView") } };

std::atomic<bool> recording { false };
// Raised by every start and stop, so that a thread's file of an earlier
// recording is not written again.
std::atomic<uint64_t> generation { 0 };
std::atomic<uint64_t> nextWorkID { 1 };
// The recording folder, encoded (under folderLock); read when a thread opens its file.
std::mutex folderLock;
std::string recordingFolder;
// The document file (main thread).
int documentFile = -1;
size_t documentLength = 0;
// How many works the calling thread is inside. Trivially destructible, so that
// the exit handler still reads it after the thread's own objects are gone.
thread_local int worksInProgress = 0;

std::string processFilePrefix()
{
    return recordingFolder + "/" + std::to_string(::getpid());
}

// A file of our own at `path`, made anew: whatever stands at the name (a file of
// an earlier process with our number, a link planted there) is removed, never
// opened, so nothing is written through a link.
int createOwnFile(const std::string& path)
{
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int file = ::open(path.c_str(), flags, 0600);
    if (file < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
        file = ::open(path.c_str(), flags, 0600);
    return file;
}

// Puts `text` at the start of the file and cuts what an earlier, longer text left.
void rewrite(int file, const std::string& text, size_t& lengthBefore)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t result
            = ::pwrite(file, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return;
        written += static_cast<size_t>(result);
    }
    if (text.size() < lengthBefore)
        [[maybe_unused]] const int cut = ::ftruncate(file, static_cast<off_t>(text.size()));
    lengthBefore = text.size();
}

// A name as long as a line may hold: a line that the read's limit cuts is lost.
std::string recordedName(const std::string& name)
{
    constexpr size_t maxNameBytes = 256;
    if (name.size() <= maxNameBytes)
        return name;
    size_t end = maxNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string lineOf(const PluginWork::Record& record)
{
    const nlohmann::json line { { "kind", PluginWork::rawValue(record.kind) }, { "name", recordedName(record.plugin.name) },
        { "bundle", record.plugin.bundlePath }, { "class", record.plugin.classID } };
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The calling thread's works and its file.
class ThreadRecord {
public:
    ~ThreadRecord()
    {
        if (file_ < 0)
            return;
        ::close(file_);
        // A thread that ends during work (a plug-in that calls exit) keeps its lines.
        if (works_.empty())
            ::unlink(path_.c_str());
    }

    void add(uint64_t id, PluginWork::Record record)
    {
        works_.emplace_back(id, std::move(record));
        write();
    }

    void remove(uint64_t id)
    {
        std::erase_if(works_, [id](const auto& work) { return work.first == id; });
        write();
    }

private:
    void write()
    {
        if (!recording.load(std::memory_order_acquire))
            return;
        if (file_ < 0 || fileGeneration_ != generation.load())
            open();
        if (file_ < 0)
            return;
        std::string text;
        for (const auto& [id, record] : works_)
            text += lineOf(record);
        rewrite(file_, text, length_);
    }

    void open()
    {
        if (file_ >= 0) {
            ::close(file_);
            ::unlink(path_.c_str());
            file_ = -1;
        }
        const std::lock_guard guard(folderLock);
        fileGeneration_ = generation.load();
        if (recordingFolder.empty())
            return;
        path_ = processFilePrefix() + "-" + std::to_string(::gettid()) + ".work";
        file_ = createOwnFile(path_);
        length_ = 0;
    }

    std::vector<std::pair<uint64_t, PluginWork::Record>> works_;
    int file_ = -1;
    std::string path_;
    uint64_t fileGeneration_ = 0;
    size_t length_ = 0;
};

thread_local ThreadRecord threadRecord;

// The process identifier a file name begins with; none for other files.
std::optional<pid_t> processOfFile(std::string_view name)
{
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || pid <= 0 || end == name.data())
        return std::nullopt;
    const std::string_view rest(end, static_cast<size_t>(name.data() + name.size() - end));
    if (rest != ".document" && !(rest.starts_with("-") && rest.ends_with(".work")))
        return std::nullopt;
    return pid;
}

bool isRunning(pid_t pid)
{
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<PluginWork::Record> recordsIn(const QByteArray& content)
{
    std::vector<PluginWork::Record> records;
    for (const QByteArray& line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A line cut by the read's limit does not parse, and is left out.
        const nlohmann::json parsed = nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!parsed.is_object())
            continue;
        const auto text = [&parsed](const char* key) {
            const auto found = parsed.find(key);
            return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        const std::optional<PluginWork::Kind> kind = PluginWork::kindFromRawValue(text("kind"));
        if (!kind || text("bundle").empty())
            continue;
        records.push_back({ *kind, { text("bundle"), text("class"), text("name") } });
    }
    return records;
}

// Removes this process's files from the recording folder.
void removeOwnFiles()
{
    DIR* folder = ::opendir(recordingFolder.c_str());
    if (!folder)
        return;
    const pid_t self = ::getpid();
    std::vector<std::string> own;
    while (const dirent* entry = ::readdir(folder)) {
        if (processOfFile(entry->d_name) == self)
            own.emplace_back(entry->d_name);
    }
    for (const std::string& name : own)
        ::unlinkat(::dirfd(folder), name.c_str(), 0);
    ::closedir(folder);
}

// Any exit() but one from inside plug-in work (a plug-in that ends the process
// during its call) ends the process in order: a library's own end on a lost
// display, or our code's. A plug-in's exit() keeps its record and ends the
// process at once with its status: the rest of the clean-up would destroy
// what other threads, still rendering, use. Registered once, at the first
// recording, so it runs before the clean-up of everything made until then.
void recordingEndsAtExit(int status, void*)
{
    if (worksInProgress == 0) {
        PluginWork::stopRecording();
        return;
    }
    std::fflush(nullptr);
    ::_exit(status);
}

// A record file's first bytes and when it was last written; none unless it is
// a regular file. Opened without following a link and without blocking (a
// FIFO would block an open for reading).
struct RecordFile {
    QByteArray content;
    timespec modified {};
};

std::optional<RecordFile> readRecordFile(int folder, const char* name)
{
    const int file = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<RecordFile> read;
    if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
        read.emplace();
        read->modified = status.st_mtim;
        read->content.resize(static_cast<qsizetype>(PluginWork::maxRecordBytes));
        size_t length = 0;
        while (length < PluginWork::maxRecordBytes) {
            const ssize_t result = ::pread(file, read->content.data() + length, PluginWork::maxRecordBytes - length,
                static_cast<off_t>(length));
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                break;
            length += static_cast<size_t>(result);
        }
        read->content.truncate(static_cast<qsizetype>(length));
    }
    ::close(file);
    return read;
}

bool isLater(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

PluginWork::Scope::Scope(Kind kind, Plugin plugin)
{
    if (!recording.load(std::memory_order_acquire))
        return;
    id_ = nextWorkID.fetch_add(1);
    ++worksInProgress;
    threadRecord.add(id_, { kind, std::move(plugin) });
}

PluginWork::Scope::~Scope()
{
    if (id_ == 0)
        return;
    threadRecord.remove(id_);
    --worksInProgress;
}

QString PluginWork::defaultFolder()
{
    QString stateRoot = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateRoot.isEmpty() || !QDir::isAbsolutePath(stateRoot))
        stateRoot = QDir::homePath() + QStringLiteral("/.local/state");
    return stateRoot + QStringLiteral("/kelpworks/Tidewhelk/plugin-work");
}

void PluginWork::startRecording(const QString& folder)
{
    stopRecording();
    QDir().mkpath(folder);
    {
        const std::lock_guard guard(folderLock);
        recordingFolder = QFile::encodeName(folder).toStdString();
        ++generation;
        documentFile = createOwnFile(processFilePrefix() + ".document");
        documentLength = 0;
    }
    static const bool exitHandled = ::on_exit(recordingEndsAtExit, nullptr) == 0;
    (void)exitHandled;
    recording.store(true, std::memory_order_release);
}

void PluginWork::stopRecording()
{
    if (!recording.exchange(false))
        return;
    const std::lock_guard guard(folderLock);
    ++generation;
    if (documentFile >= 0)
        ::close(documentFile);
    documentFile = -1;
    removeOwnFiles();
    recordingFolder.clear();
}

bool PluginWork::isRecording()
{
    return recording.load(std::memory_order_acquire);
}

void PluginWork::setDocument(const std::optional<QString>& path)
{
    if (documentFile < 0)
        return;
    rewrite(documentFile, path ? QFile::encodeName(*path).toStdString() : std::string(), documentLength);
}

PluginWork::LeftBehind PluginWork::takeLeftBehind(const QString& folderPath)
{
    DIR* folder = ::opendir(QFile::encodeName(folderPath).constData());
    if (!folder)
        return {};
    std::map<pid_t, bool> running;
    std::map<pid_t, std::vector<std::string>> filesByProcess;
    size_t entries = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (++entries > maxEntriesRead)
            break;
        const std::optional<pid_t> pid = processOfFile(entry->d_name);
        if (!pid)
            continue;
        const auto [known, isNew] = running.try_emplace(*pid, false);
        if (isNew)
            known->second = isRunning(*pid);
        if (!known->second)
            filesByProcess[*pid].emplace_back(entry->d_name);
    }

    std::vector<std::pair<timespec, Crash>> crashes;
    for (const auto& [pid, names] : filesByProcess) {
        Crash crash;
        timespec lastWritten {};
        for (const std::string& name : names) {
            const std::optional<RecordFile> file = readRecordFile(::dirfd(folder), name.c_str());
            ::unlinkat(::dirfd(folder), name.c_str(), 0);
            if (!file)
                continue;
            if (isLater(file->modified, lastWritten))
                lastWritten = file->modified;
            if (name.ends_with(".document")) {
                if (!file->content.isEmpty())
                    crash.documentPath = QFile::decodeName(file->content);
            } else {
                std::vector<Record> read = recordsIn(file->content);
                crash.works.insert(crash.works.end(), read.begin(), read.end());
            }
        }
        if (!crash.works.empty())
            crashes.emplace_back(lastWritten, std::move(crash));
    }
    ::closedir(folder);

    std::stable_sort(crashes.begin(), crashes.end(), [](const auto& a, const auto& b) { return isLater(a.first, b.first); });
    LeftBehind left;
    for (auto& [written, crash] : crashes) {
        if (left.crashes.size() < maxCrashesKept)
            left.crashes.push_back(std::move(crash));
        else
            ++left.earlierCrashes;
    }
    return left;
}

std::string_view PluginWork::rawValue(Kind kind)
{
    for (const auto& [value, text] : kinds) {
        if (value == kind)
            return text;
    }
    return {};
}

std::optional<PluginWork::Kind> PluginWork::kindFromRawValue(std::string_view text)
{
    for (const auto& [value, raw] : kinds) {
        if (raw == text)
            return value;
    }
    return std::nullopt;
}
