#include "ui/help/AcknowledgementsView.h"

#include "app/ThemeFonts.h"
#include "app/ThemePalette.h"

#include <QBoxLayout>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <array>
#include <climits>
#include <cmath>
#include <memory>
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

QVBoxLayout* makeColumn(int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A licence text at its full height for the width it is given, so that only
// the page scrolls (with nothing to scroll, it passes wheel turns on to the
// page). Selectable and copyable, wrapping anywhere a long word or address
// would not fit.
//
// Some 120 kB of text stand on the page, so a width change must not lay all of
// it out again. Heights come from one shaped QTextLayout per paragraph, kept
// for the life of the box: a new width only breaks the shaped glyphs into lines
// again, which gives the page its exact height without touching the shown
// document. The shown document is laid out only while some of it is on screen;
// a box outside the visible part of the page takes the new width lazily and
// is laid out when it scrolls into view (layOutIfShown).
class LicenseText final : public QTextEdit {
public:
    explicit LicenseText(const QString& text)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // No caret in the first box when the window opens; a click gives one.
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        setFont(mono);
        document()->setDocumentMargin(0);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, ThemePalette::secondaryText);
        palette.setColor(QPalette::Highlight, ThemePalette::blue);
        setPalette(palette);
        viewport()->setAutoFillBackground(false);
        setPlainText(text);
        // The box is as tall as its text, so it has nothing to scroll. While a
        // box off screen waits for its layout, the text edit would take a range
        // from the document's last width, and a wheel turn over the box would
        // then scroll the box instead of the page.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
            if (maximum != 0)
                verticalScrollBar()->setRange(0, 0);
        });
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        // The page's layout asks several times per pass, a drag often comes
        // back to a width it had, and widths that fit the same number of
        // characters on a line break the text alike (see lineKey).
        const int textWidth = width - 2 * frameWidth();
        const int key = lineKey(textWidth);
        for (const auto& [measured, height] : heights_)
            if (measured == key)
                return height;
        const int height = measuredHeight(textWidth) + 2 * frameWidth();
        heights_[nextHeight_] = { key, height };
        nextHeight_ = (nextHeight_ + 1) % heights_.size();
        return height;
    }

    QSize sizeHint() const override { return { QTextEdit::sizeHint().width(), heightForWidth(width()) }; }
    QSize minimumSizeHint() const override { return { 0, 0 }; }

    // Lays the shown document out at the box's width once any of it is on
    // screen after a width change made while it was not.
    void layOutIfShown()
    {
        if (!stale_ || visibleRegion().isEmpty())
            return;
        stale_ = false;
        QResizeEvent widthChange(size(), QSize(-1, height()));
        QTextEdit::resizeEvent(&widthChange);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const bool widthChanged = event->size().width() != event->oldSize().width();
        if (!visibleRegion().isEmpty()) {
            // A box still waiting for its layout gets it now, whatever changed.
            const int oldWidth = stale_ ? -1 : event->oldSize().width();
            QResizeEvent widthChange(event->size(), QSize(oldWidth, event->oldSize().height()));
            stale_ = false;
            QTextEdit::resizeEvent(&widthChange);
            return;
        }
        // Off screen: the document takes the width but lays out only on demand
        // (painting or the tests' size queries), not the whole text now.
        if (widthChanged) {
            stale_ = true;
            document()->setTextWidth(viewport()->width());
        }
        if (!stale_)
            QTextEdit::resizeEvent(event);
    }

private:
    void shapeParagraphs() const
    {
        if (!paragraphs_.empty())
            return;
        const QTextOption option = document()->defaultTextOption();
        // Every character as wide as every other (a monospaced font with no
        // tabs, no fallback glyphs, no pairs of code units): then the lines
        // break on character counts alone.
        const QFontMetricsF metrics(font());
        const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
        bool uniform = QFontInfo(font()).fixedPitch() && advance > 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            auto& paragraph = paragraphs_.emplace_back(std::make_unique<QTextLayout>(text, font()));
            paragraph->setTextOption(option);
            paragraph->setCacheEnabled(true);
            uniform = uniform && std::abs(metrics.horizontalAdvance(text) - advance * static_cast<qreal>(text.size())) < 1e-3;
        }
        // Text layouts count in 1/64 of a pixel.
        advance64_ = uniform ? static_cast<int>(std::lround(advance * 64)) : 0;
    }

    // What decides the lines at `textWidth`: the number of characters a line
    // holds when every character is as wide as every other, else the width.
    int lineKey(int textWidth) const
    {
        shapeParagraphs();
        return advance64_ > 0 ? -1 - textWidth * 64 / advance64_ : textWidth;
    }

    // The document's height at `textWidth`, as its own layout makes it: the
    // same font, text option and line heights, paragraph by paragraph.
    int measuredHeight(int textWidth) const
    {
        shapeParagraphs();
        qreal height = 0;
        for (const auto& paragraph : paragraphs_) {
            paragraph->beginLayout();
            for (QTextLine line = paragraph->createLine(); line.isValid(); line = paragraph->createLine()) {
                line.setLineWidth(textWidth);
                height += line.height();
            }
            paragraph->endLayout();
        }
        return static_cast<int>(std::ceil(height));
    }

    mutable std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
    mutable int advance64_ = 0; // a character's width in 1/64 pixel when all are alike, else 0
    // Heights by lineKey; a key of INT_MIN is none.
    mutable std::array<std::pair<int, int>, 4> heights_ { { { INT_MIN, 0 }, { INT_MIN, 0 }, { INT_MIN, 0 }, { INT_MIN, 0 } } };
    mutable std::size_t nextHeight_ = 0;
    bool stale_ = false;
};

// The rounded sunken box around one licence text.
class LicenseBox final : public QWidget {
public:
    explicit LicenseBox(const QString& text)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(boxPadding, boxPadding, boxPadding, boxPadding);
        layout->addWidget(new LicenseText(text));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemePalette::well);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QLayout* makeSection(const QString& title, QLayout* body)
{
    QVBoxLayout* section = makeColumn(12);
    section->addWidget(makeText(title, themeFont(ThemeFontWeight::medium, 15), ThemePalette::text));
    section->addLayout(body);
    return section;
}

QLayout* makeBody(const QStringList& lines, int spacing)
{
    QVBoxLayout* body = makeColumn(spacing);
    for (const QString& line : lines)
        body->addWidget(makeText(line, themeFont(ThemeFontWeight::everyday, 13), ThemePalette::secondaryText));
    return body;
}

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

const QString AcknowledgementsView::missingText = QStringLiteral("(The license text is missing from this copy of the app.)");

const QString& AcknowledgementsView::specialThanks()
{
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

QString AcknowledgementsView::loadLicenseText(const QString& name, const QString& folder)
{
    QFile file(folder + QStringLiteral("/Acknowledgements-") + name + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return missingText;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return missingText;
    // Stateless: a sequence cut off at the end is an error, not a wait for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    sections->addStretch(1);
    setWidget(page);
}

QList<QTextEdit*> AcknowledgementsView::licenseTexts() const
{
    return widget()->findChildren<QTextEdit*>();
}

void AcknowledgementsView::layOutShownTexts()
{
    for (QTextEdit* text : licenseTexts())
        static_cast<LicenseText*>(text)->layOutIfShown();
}

void AcknowledgementsView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layOutShownTexts();
}

void AcknowledgementsView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    layOutShownTexts();
}

void AcknowledgementsView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    layOutShownTexts();
}
