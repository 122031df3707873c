/*
 * Checks the data that a drag of rendered files carries and how a drop is turned back into a local
 * path. Outgoing drags hold file URLs for other programs and render identifiers under a private
 * type. For a drop that brings no data, InternalDrag remembers the browser's file and its source
 * object from beginBrowserFileDrag until endBrowserFileDrag, so the order of those calls matters
 * in the last test.
 */
#include "app/export/InternalDrag.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QObject>
#include <QUrl>

#include <memory>

namespace {

TEST(InternalDrag, RenderPayloadIsTheUpperCaseIdentifier)
{
    // The braces have to go as well as the lower case.
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}"));
    EXPECT_EQ(InternalDrag::renderIDPayload(id), QByteArray("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
}

TEST(InternalDrag, MimeDataOfOneAndOfThreeRenders)
{
    std::vector<DraggedFile> files;
    // The field called url holds a plain local path, so it is converted with fromLocalFile
    // wherever a URL is expected.
    for (const char* path : { "/music/out/1.a.wav", "/music/out/2.b c.wav", "/music/out/3.#d.aif" })
        files.push_back({ QUuid::createUuid(), QString::fromUtf8(path), true, {} });

    // The returned object belongs to the caller, so it is held in a unique_ptr.
    const std::unique_ptr<QMimeData> one(InternalDrag::renderMimeData({ files[0] }));
    EXPECT_EQ(one->urls(), QList<QUrl> { QUrl::fromLocalFile(files[0].url) });
    EXPECT_EQ(one->data(InternalDrag::mimeType), InternalDrag::renderIDPayload(files[0].id));
    EXPECT_EQ(InternalDrag::mimeType, "application/x-com.kelpworks.tidewhelk.internal-drag");

    const std::unique_ptr<QMimeData> three(InternalDrag::renderMimeData(files));
    QList<QUrl> urls;
    QByteArrayList payloads;
    for (const DraggedFile& file : files) {
        urls.append(QUrl::fromLocalFile(file.url));
        payloads.append(InternalDrag::renderIDPayload(file.id));
    }
    EXPECT_EQ(three->urls(), urls);
    // The identifiers are joined by line feeds in the order of the files, without one at the end,
    // which would add an empty part to the split.
    EXPECT_EQ(three->data(InternalDrag::mimeType).split('\n'), payloads);
    // Every URL round-trips to its local path, spaces and '#' included.
    for (qsizetype i = 0; i < urls.size(); ++i)
        EXPECT_EQ(three->urls()[i].toLocalFile(), files[static_cast<std::size_t>(i)].url);
}

TEST(InternalDrag, DroppedFilesAreLocalAndTheBrowserFileOnlyForItsOwnDrag)
{
    QObject browser;
    QObject stranger;
    InternalDrag::beginBrowserFileDrag(QStringLiteral("/music/kick.wav"), &browser);

    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString text;
        const QObject* source;
        std::optional<QString> path;
    };
    // A remote URL is skipped in favour of the first local one. Text counts only as a file URL,
    // with its line end removed, and a bare path is refused. With no data at all, the remembered
    // file is given only if the source is the browser itself.
    const Case cases[] = {
        { "a local file", { QUrl("https://example.org/a.wav"), QUrl::fromLocalFile("/music/a.wav") }, {}, nullptr,
            QStringLiteral("/music/a.wav") },
        { "a remote file alone", { QUrl("https://example.org/a.wav") }, {}, nullptr, std::nullopt },
        { "a file URL as text", {}, QStringLiteral("file:///music/b.wav\n"), nullptr, QStringLiteral("/music/b.wav") },
        { "plain text", {}, QStringLiteral("/music/b.wav"), nullptr, std::nullopt },
        { "nothing, from the browser's drag", {}, {}, &browser, QStringLiteral("/music/kick.wav") },
        { "nothing, from another drag", {}, {}, &stranger, std::nullopt },
        { "nothing, from outside", {}, {}, nullptr, std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QMimeData mime;
        // Fields are set only when the case has them, so the "nothing" cases carry no formats at
        // all.
        if (!test.urls.isEmpty())
            mime.setUrls(test.urls);
        if (!test.text.isEmpty())
            mime.setText(test.text);
        EXPECT_EQ(InternalDrag::droppedFilePath(mime, test.source), test.path);
    }

    // Asking for the dropped path does not use up the remembered file; only ending the drag clears
    // it, after which even the browser's own empty drop gives nothing.
    EXPECT_EQ(InternalDrag::lastInternalFileURL(), QStringLiteral("/music/kick.wav"));
    InternalDrag::endBrowserFileDrag();
    EXPECT_EQ(InternalDrag::lastInternalFileURL(), std::nullopt);
    EXPECT_EQ(InternalDrag::droppedFilePath(QMimeData(), &browser), std::nullopt);
}

} // namespace
