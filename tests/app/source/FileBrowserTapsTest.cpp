/*
 * Feeds taps on rows to FileBrowserTaps with a clock the test moves by hand, and checks when two
 * taps count as a pair. The fixture lists one folder in a FileBrowserModel and writes the model's
 * preview and activate callbacks into calls. Each test looks up a listed entry, sets the time,
 * taps, and then compares calls, the selection and the shown folder.
 */
#include "app/source/FileBrowserTaps.h"
#include "core/PreferenceStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Entry = FileBrowserModel::Entry;
using EntryKind = FileBrowserModel::Kind;

// One tab over a folder with two sounds, a document and a sub-folder; every
// callback of the model written down in order.
class FileBrowserTapsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("Sub")));
        for (const char* name : { "a.wav", "b.wav", "song.evosys" }) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // Constructed after the files exist, so that the tab added next lists all four entries.
        model = std::make_unique<FileBrowserModel>(store);
        model->addTab(root.path());
        ASSERT_EQ(model->entries().size(), 4u);
        model->setOnPreview([this](const QString& url) { calls.push_back("preview " + name(url)); });
        model->setOnActivate([this](const Entry& entry) { calls.push_back("activate " + name(entry.url)); });
    }

    static std::string name(const QString& path) { return QFileInfo(path).fileName().toStdString(); }

    // Taps need a listed entry with its kind, not just a path. An unlisted name records a failure
    // and gives back a default entry.
    Entry entry(const char* file) const
    {
        const QString path = root.filePath(QString::fromLatin1(file));
        for (const Entry& each : model->entries())
            if (each.url == path)
                return each;
        ADD_FAILURE() << "not listed: " << file;
        return {};
    }

    QTemporaryDir root;
    PreferenceStore store;
    // Held by pointer because it can be built only in SetUp. It is declared after the store it
    // refers to, so it is destroyed first.
    std::unique_ptr<FileBrowserModel> model;
    std::vector<std::string> calls;
};

TEST_F(FileBrowserTapsTest, SecondTapWithinTheIntervalActivatesOrOpens)
{
    struct Tap {
        const char* file;
        std::chrono::milliseconds at;
    };
    struct Case {
        const char* name;
        std::vector<Tap> taps;
        std::vector<std::string> calls;
        const char* selection; // the selected file's name afterwards, or none
        const char* folder; // the shown folder's name afterwards
    };
    // The temporary folder's name differs from run to run, so it is read here.
    const std::string top = QFileInfo(root.path()).fileName().toStdString();
    // A pair needs the same row twice in less than 0.4 s: 399 ms activates, 400 ms does not. A
    // completed pair is forgotten, so taps at 0, 100 and 200 ms give preview, activate, preview. A
    // tap on another row also starts over.
    const Case cases[] = {
        { "a sound 0.3 s apart: preview, then activate and no second preview", { { "a.wav", 0ms }, { "a.wav", 300ms } },
            { "preview a.wav", "activate a.wav" }, "a.wav", top.c_str() },
        { "a sound 0.5 s apart: two previews", { { "a.wav", 0ms }, { "a.wav", 500ms } },
            { "preview a.wav", "preview a.wav" }, "a.wav", top.c_str() },
        { "exactly 0.4 s apart is too late", { { "a.wav", 0ms }, { "a.wav", 400ms } },
            { "preview a.wav", "preview a.wav" }, "a.wav", top.c_str() },
        { "a folder 0.5 s apart stays selected and unopened", { { "Sub", 0ms }, { "Sub", 500ms } }, {}, "Sub",
            top.c_str() },
        { "a folder 0.3 s apart opens with nothing selected", { { "Sub", 0ms }, { "Sub", 300ms } }, {}, nullptr,
            "Sub" },
        { "two rows within 0.4 s: each is a first tap", { { "a.wav", 0ms }, { "b.wav", 100ms } },
            { "preview a.wav", "preview b.wav" }, "b.wav", top.c_str() },
        { "back to the first row quickly is a first tap too", { { "a.wav", 0ms }, { "b.wav", 100ms }, { "a.wav", 200ms } },
            { "preview a.wav", "preview b.wav", "preview a.wav" }, "a.wav", top.c_str() },
        { "a third quick tap starts over", { { "a.wav", 0ms }, { "a.wav", 100ms }, { "a.wav", 200ms } },
            { "preview a.wav", "activate a.wav", "preview a.wav" }, "a.wav", top.c_str() },
        { "a document: selected, then activated, never previewed", { { "song.evosys", 0ms }, { "song.evosys", 399ms } },
            { "activate song.evosys" }, "song.evosys", top.c_str() },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // One case opens Sub, so each case first returns to the top folder. The calls are cleared
        // afterwards.
        model->openFolder(root.path());
        calls.clear();
        auto now = std::chrono::steady_clock::time_point {} + 1h;
        const auto start = now;
        // The clock reads now by reference, so assigning now moves the time. A new object for each
        // case carries no earlier tap over.
        FileBrowserTaps taps(*model, [&now] { return now; });
        for (const Tap& tap : row.taps) {
            now = start + tap.at;
            taps.handleTap(entry(tap.file));
        }
        EXPECT_EQ(calls, row.calls);
        if (row.selection)
            EXPECT_EQ(model->selection(), root.filePath(QString::fromLatin1(row.selection)));
        else
            EXPECT_EQ(model->selection(), std::nullopt);
        EXPECT_EQ(name(*model->folder()), row.folder);
    }
}

TEST_F(FileBrowserTapsTest, CallbacksNotInstalledAreSkipped)
{
    // Empty functions stand for callbacks nobody installed. Two taps 100 ms apart reach both the
    // preview and the activation.
    model->setOnPreview({});
    model->setOnActivate({});
    auto now = std::chrono::steady_clock::time_point {};
    FileBrowserTaps taps(*model, [&now] { return now; });
    taps.handleTap(entry("a.wav"));
    now += 100ms;
    taps.handleTap(entry("a.wav"));
    EXPECT_EQ(model->selection(), root.filePath(QStringLiteral("a.wav")));
}

} // namespace
