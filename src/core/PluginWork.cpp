#include "core/PluginWork.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <signal.h>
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

std::string processFilePrefix()
{
    return recordingFolder + "/" + std::to_string(::getpid());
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

std::string lineOf(const PluginWork::Record& record)
{
    const nlohmann::json line { { "kind", PluginWork::rawValue(record.kind) }, { "name", record.plugin.name },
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
        file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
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
std::optional<pid_t> processOfFile(const QString& fileName)
{
    const std::string name = fileName.toStdString();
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

} // namespace

PluginWork::Scope::Scope(Kind kind, Plugin plugin)
{
    if (!recording.load(std::memory_order_acquire))
        return;
    id_ = nextWorkID.fetch_add(1);
    threadRecord.add(id_, { kind, std::move(plugin) });
}

PluginWork::Scope::~Scope()
{
    if (id_ != 0)
        threadRecord.remove(id_);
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
        documentFile = ::open((processFilePrefix() + ".document").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        documentLength = 0;
    }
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
    QDir folder(QFile::decodeName(QByteArray::fromStdString(recordingFolder)));
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (processOfFile(name) == ::getpid())
            folder.remove(name);
    }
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
    QDir folder(folderPath);
    std::map<pid_t, std::vector<QString>> filesByProcess;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const std::optional<pid_t> pid = processOfFile(name);
        if (pid && !isRunning(*pid))
            filesByProcess[*pid].push_back(name);
    }
    LeftBehind left;
    for (const auto& [pid, names] : filesByProcess) {
        std::optional<QString> document;
        std::vector<Record> works;
        for (const QString& name : names) {
            QFile file(folder.filePath(name));
            const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (name.endsWith(QStringLiteral(".document"))) {
                if (!text.isEmpty())
                    document = QFile::decodeName(text);
            } else {
                std::vector<Record> read = recordsIn(text);
                works.insert(works.end(), read.begin(), read.end());
            }
            folder.remove(name);
        }
        if (!works.empty() && left.works.empty())
            left.documentPath = document;
        left.works.insert(left.works.end(), works.begin(), works.end());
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
