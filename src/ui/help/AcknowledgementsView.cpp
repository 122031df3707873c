#include "ui/help/AcknowledgementsView.h"

#include "app/ThemeFonts.h"
#include "app/ThemePalette.h"

#include <QBoxLayout>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextEdit>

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
// Its height for a width comes from a copy of the document laid out at that
// width, so the page's layout has every height in its first pass and the
// shown document is never laid out at a width it does not have.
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
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        if (width != measuredWidth_) {
            if (!measure_) {
                measure_.reset(document()->clone());
                measure_->setDefaultFont(font());
                measure_->setDefaultTextOption(document()->defaultTextOption());
                measure_->setDocumentMargin(document()->documentMargin());
            }
            measure_->setTextWidth(width - 2 * frameWidth());
            measuredWidth_ = width;
            measuredHeight_ = static_cast<int>(std::ceil(measure_->size().height())) + 2 * frameWidth();
        }
        return measuredHeight_;
    }

    QSize sizeHint() const override { return { QTextEdit::sizeHint().width(), heightForWidth(width()) }; }
    QSize minimumSizeHint() const override { return { 0, 0 }; }

private:
    mutable std::unique_ptr<QTextDocument> measure_;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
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
