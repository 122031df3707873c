/*
 * Builds one scrolling page from fixed lists of texts and from licence files read during
 * construction. Small helpers make labels, columns, sections and entries without parents, and
 * nesting them into the page's layout hands over their ownership. For each resource an entry
 * names, loadLicenseText() supplies the text and a painted box shows it. A file that can't be read
 * or decoded still gets its box, with missingText in it, so a failure is visible on the page.
 */
#include "ui/help/AcknowledgementsView.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/help/LicenseTextView.h"

#include <QBoxLayout>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QStringDecoder>

#include <vector>

namespace {

constexpr int boxPadding = 14;

QLabel* makeText(const QString& text, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// With the margins at zero, the gaps between nested columns come from the spacing arguments alone.
// The result has no owner until it is added to another layout.
QVBoxLayout* makeColumn(int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The rounded sunken box around one licence text.
class LicenseBox final : public QWidget {
public:
    explicit LicenseBox(const QString& text)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
        auto* view = new LicenseTextView(text);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A pixel size replaces the point size the system font came with, so the text height
        // doesn't depend on the desktop's font setting.
        mono.setPixelSize(11);
        view->setFont(mono);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Text, ThemePalette::secondaryText);
        palette.setColor(QPalette::Highlight, ThemePalette::blue);
        view->setPalette(palette);
        layout->addWidget(view);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The box paints only the background; the text view is a child and draws itself on top.
        // With no pen the fill reaches the widget's edges, where an outline centred on them would
        // be half cut off.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::well);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// Takes over `body`, which must not belong to another layout yet.
QLayout* makeSection(const QString& title, QLayout* body)
{
    QVBoxLayout* section = makeColumn(12);
    section->addWidget(makeText(title, themeFont(ThemeFontWeight::medium, 15), ThemePalette::text));
    section->addLayout(body);
    return section;
}

// Makes one label for each string, so `spacing` shows only between two or more lines; the single
// special thanks line passes 0.
QLayout* makeBody(const QStringList& lines, int spacing)
{
    QVBoxLayout* body = makeColumn(spacing);
    for (const QString& line : lines)
        body->addWidget(makeText(line, themeFont(ThemeFontWeight::everyday, 13), ThemePalette::secondaryText));
    return body;
}

// The boxes follow the order of entry.resources, so the VST 3 SDK entry shows three boxes under
// one name and line.
QLayout* makeEntry(const AcknowledgementsView::LicenseEntry& entry, const QString& folder)
{
    QVBoxLayout* column = makeColumn(8);
    column->addWidget(makeText(entry.name, themeFont(ThemeFontWeight::medium, 13), ThemePalette::text));
    column->addWidget(makeText(entry.line, themeFont(ThemeFontWeight::everyday, 12), ThemePalette::secondaryText));
    for (const QString& resource : entry.resources)
        column->addWidget(new LicenseBox(AcknowledgementsView::loadLicenseText(resource, folder)));
    return column;
}

} // namespace

// loadLicenseText() returns this same text for each kind of failure, so comparing with it tells a
// failed load from a loaded one.
const QString AcknowledgementsView::missingText = QStringLiteral("(The license text is missing from this copy of the app.)");

const QString& AcknowledgementsView::specialThanks()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QString text
        = QStringLiteral("Everyone who writes, tests and packages the free software this application is built on.");
    return text;
}

const QStringList& AcknowledgementsView::credits()
{
    static const QStringList lines {
        QStringLiteral("VST is a registered trademark of Steinberg Media Technologies GmbH."),
        QStringLiteral("The interface's symbols are drawn by the Tidewhelk developers."),
    };
    return lines;
}

// The order here is the order on the page, and one text depends on it: the libsoxr line points to
// the licence "under libsndfile above", so libsndfile must stay ahead of it. Each resource name
// must match a file in the folder, or its box shows missingText.
const std::vector<AcknowledgementsView::LicenseEntry>& AcknowledgementsView::licenseEntries()
{
    static const std::vector<LicenseEntry> entries {
        { QStringLiteral("Figtree"),
            QStringLiteral("The typeface of the app. Copyright 2022 The Figtree Project Authors. "
                           "SIL Open Font License 1.1."),
            { QStringLiteral("Figtree") } },
        { QStringLiteral("VST 3 SDK"),
            QStringLiteral("Steinberg Media Technologies GmbH. Used under the GNU General Public License version 3, "
                           "which the SDK's licence offers beside the Steinberg VST3 License; its base and public.sdk "
                           "folders carry a BSD licence."),
            { QStringLiteral("VST3SDK"), QStringLiteral("VST3SDK-BSD"), QStringLiteral("GPL-3") } },
        { QStringLiteral("Qt 6"),
            QStringLiteral("The Qt Company Ltd. and others. GNU Lesser General Public License version 3."),
            { QStringLiteral("LGPL-3") } },
        { QStringLiteral("libsndfile"),
            QStringLiteral("Erik de Castro Lopo and others. GNU Lesser General Public License version 2.1 or later."),
            { QStringLiteral("libsndfile"), QStringLiteral("LGPL-2.1") } },
        { QStringLiteral("FFTW"),
            QStringLiteral("Matteo Frigo and the Massachusetts Institute of Technology. "
                           "GNU General Public License version 2 or later."),
            { QStringLiteral("FFTW"), QStringLiteral("GPL-2") } },
        { QStringLiteral("libsoxr"),
            QStringLiteral("Rob Sykes and others. GNU Lesser General Public License version 2.1 or later, "
                           "whose text stands under libsndfile above."),
            { QStringLiteral("libsoxr") } },
        { QStringLiteral("QCoro"), QStringLiteral("Daniel Vrátil. MIT License."), { QStringLiteral("QCoro") } },
        { QStringLiteral("nlohmann-json"), QStringLiteral("Niels Lohmann. MIT License."),
            { QStringLiteral("nlohmann-json") } },
    };
    return entries;
}

// The name goes into the path unchanged: "GPL-3" with the default folder reads
// ":/acknowledgements/Acknowledgements-GPL-3.txt". An empty file that opens is no failure and
// gives an empty text.
QString AcknowledgementsView::loadLicenseText(const QString& name, const QString& folder)
{
    QFile file(folder + QStringLiteral("/Acknowledgements-") + name + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return missingText;
    const QByteArray bytes = file.readAll();
    // readAll() has no way to report a failure in its result and may return only part of the file,
    // so the error state is checked after it; a licence cut short must not pass for the whole.
    if (file.error() != QFileDevice::NoError)
        return missingText;
    // Stateless: a sequence cut off at the end is an error, not a wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the actual work. Keeping
    // the result as `auto` would let hasError() be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return missingText;
    return text;
}

AcknowledgementsView::AcknowledgementsView(const QString& folder, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width, and with it the line breaks, the same
    // whether or not the page needs scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page follows the viewport's width, which is what makes the wrapped labels and licence
    // texts reflow when the window is resized.
    setWidgetResizable(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(palette);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(32, 28, 32, 28);
    sections->setSpacing(34);
    sections->addLayout(makeSection(QStringLiteral("Special Thanks To"), makeBody({ specialThanks() }, 0)));
    sections->addLayout(makeSection(QStringLiteral("Credits"), makeBody(credits(), 8)));
    QVBoxLayout* licenses = makeColumn(30);
    for (const LicenseEntry& entry : licenseEntries())
        licenses->addLayout(makeEntry(entry, folder));
    sections->addLayout(makeSection(QStringLiteral("Licenses"), licenses));
    // Takes up spare height when the window is taller than the page, so the sections stay together
    // at the top.
    sections->addStretch(1);
    // Comes last because QScrollArea wants the page's layout in place before it takes the page;
    // from here on it owns the page.
    setWidget(page);
}

QList<LicenseTextView*> AcknowledgementsView::licenseTexts() const
{
    // Recursive, since each text view is a child of its box. The boxes become children of the page
    // in the order their layouts are added, which gives the page order.
    return widget()->findChildren<LicenseTextView*>();
}
