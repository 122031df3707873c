/*
 * Lays out and paints one text through a QTextDocument. build turns the text into HTML once, and
 * the drawn symbols are handed to the document as image resources. The document's text width is
 * shared, mutable state: measuring sets it to the width asked about, so painting and resizing set
 * it back to the real width. When the screen's pixel ratio changes, only the symbol images are
 * made again.
 */
#include "ui/help/LearnTextView.h"

#include "ui/help/LearnMarkup.h"
#include "ui/theme/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

namespace {

// Symbols sit in a square as tall as the font's capitals and a little more.
int symbolSize(const QFont& font)
{
    // A font height of 20 gives a side of 17.
    return static_cast<int>(std::lround(QFontMetricsF(font).height() * 0.85));
}

} // namespace

LearnTextView::LearnTextView(const QString& text, Markup markup, Style style, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , markup_(markup)
    , style_(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
    build();
}

void LearnTextView::build()
{
    // Without a margin the document's coordinates are the view's, which firstBaseline and painting
    // rely on.
    document_.setDocumentMargin(0);
    document_.setDefaultFont(style_.font);
    QString body;
    if (markup_ == Markup::rich) {
        const LearnMarkup::RichText pieces = LearnMarkup::richText(text_);
        for (const LearnMarkup::Piece& piece : pieces) {
            if (piece.kind == LearnMarkup::Piece::Kind::symbol)
                symbols_.append(piece.value);
        }
        body = LearnMarkup::toHtml(pieces, symbolSize(style_.font));
    } else {
        body = text_.toHtmlEscaped();
    }
    // The images go in before the HTML, so that the symbols are there when it is laid out.
    addSymbolImages();
    // pre-wrap keeps every space and line break as written and still wraps.
    document_.setHtml(QStringLiteral("<p style=\"white-space: pre-wrap; margin: 0\">") + body + QStringLiteral("</p>"));
    QTextCursor cursor(&document_);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(style_.alignment);
    if (style_.lineSpacing > 0)
        format.setLineHeight(style_.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

void LearnTextView::addSymbolImages()
{
    const double ratio = devicePixelRatioF();
    // symbolRatio_ starts at 0, which no real ratio equals, so the first call always draws.
    if (ratio == symbolRatio_)
        return;
    symbolRatio_ = ratio;
    const int side = symbolSize(style_.font);
    for (const QString& name : std::as_const(symbols_)) {
        // At ratio 2 a side of 17 gets 34 by 34 pixels, while painting still counts in 17 units.
        QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // A name without a symbol leaves the square empty.
        QPainter painter(&image);
        paintSymbol(painter, name, QRectF(0, 0, side, side), style_.color);
        painter.end();
        document_.addResource(QTextDocument::ImageResource, QUrl(LearnMarkup::symbolSource(name)), image);
    }
    document_.markContentsDirty(0, document_.characterCount());
}

double LearnTextView::firstBaseline() const
{
    const QTextBlock block = document_.firstBlock();
    const QTextLayout* layout = block.layout();
    // Before any layout there are no lines, and the font's ascent stands in.
    if (!layout || layout->lineCount() == 0)
        return QFontMetricsF(style_.font).ascent();
    const QTextLine line = layout->lineAt(0);
    return layout->position().y() + line.y() + line.ascent();
}

int LearnTextView::heightForWidth(int width) const
{
    // A negative text width would turn wrapping off, hence at least 1.
    document_.setTextWidth(std::max(1, width));
    return static_cast<int>(std::ceil(document_.size().height()));
}

QSize LearnTextView::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 400;
    return { width, heightForWidth(width) };
}

QSize LearnTextView::minimumSizeHint() const
{
    return { 40, 0 };
}

void LearnTextView::paintEvent(QPaintEvent* /*event*/)
{
    document_.setTextWidth(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, style_.color);
    document_.documentLayout()->draw(&painter, context);
}

void LearnTextView::resizeEvent(QResizeEvent* event)
{
    document_.setTextWidth(width());
    QWidget::resizeEvent(event);
}

void LearnTextView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        addSymbolImages();
    QWidget::changeEvent(event);
}

void LearnTextView::showEvent(QShowEvent* event)
{
    // The view may be shown on a screen with another ratio than the one it was built with.
    addSymbolImages();
    QWidget::showEvent(event);
}
