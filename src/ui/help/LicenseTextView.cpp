/*
 * Shows a read-only text that can be selected and copied, with one QTextLayout per
 * newline-separated paragraph. Shaping depends on the font and happens on first need; line
 * breaking depends on the width and is redone for a paragraph when its key differs. Measuring
 * another width leaves the layouts broken for that width, so painting, hit testing and cursor
 * moves lay a paragraph out again before reading its lines. Anchor and cursor are positions in the
 * whole text, which mouse, keys and copying share.
 */
#include "ui/help/LicenseTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

LicenseTextView::LicenseTextView(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    // Pairs go first: replacing single returns first would turn each pair into two newlines and so
    // into an extra empty paragraph.
    text_.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // No caret in the first box when the window opens; a click gives one.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

LicenseTextView::~LicenseTextView() = default;

void LicenseTextView::shapeParagraphs() const
{
    // An empty text still yields one paragraph, so an empty list means only that shaping is due.
    if (!paragraphs_.empty())
        return;
    starts_.clear();
    // Every character as wide as every other (a monospaced font with no tabs,
    // no fallback glyphs, no pairs of code units): then the lines break on
    // character counts alone.
    const QFontMetricsF metrics(font());
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    bool uniform = QFontInfo(font()).fixedPitch() && advance > 0;
    // A text of ab, two newlines and cd gives three paragraphs, the middle one empty, with starts
    // 0, 3 and 4; the newlines belong to none of them.
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text_.indexOf(QLatin1Char('\n'), start);
        const QString paragraph = text_.mid(start, end < 0 ? -1 : end - start);
        auto& layout = paragraphs_.emplace_back(std::make_unique<QTextLayout>(paragraph, font()));
        layout->setTextOption(option_);
        layout->setCacheEnabled(true);
        starts_.push_back(static_cast<int>(start));
        uniform = uniform
            && std::abs(metrics.horizontalAdvance(paragraph) - advance * static_cast<qreal>(paragraph.size())) < 1e-3;
        if (end < 0)
            break;
        start = end + 1;
    }
    // Text layouts count in 1/64 of a pixel.
    advance64_ = uniform ? static_cast<int>(std::lround(advance * 64)) : 0;
    measures_.fill(Measure());
    laidOutWidth_.assign(paragraphs_.size(), -1);
}

// Names the way lines break at a width. With uniform characters the number that fit decides: at an
// advance of 8 pixels advance64_ is 512, so widths 400 to 407 all hold 50 characters and give -51,
// and 408 gives -52. Otherwise the width itself is the key. Shaping comes first because it sets
// advance64_.
int LicenseTextView::lineKey(int width) const
{
    shapeParagraphs();
    return advance64_ > 0 ? -1 - width * 64 / advance64_ : width;
}

void LicenseTextView::layOutParagraph(size_t paragraph, int width) const
{
    // Widths with one key break every line alike.
    const int key = lineKey(width);
    if (laidOutWidth_[paragraph] == key)
        return;
    QTextLayout& layout = *paragraphs_[paragraph];
    layout.beginLayout();
    // Positions count from the paragraph's own top; its place in the text comes from the measured
    // tops. An empty paragraph still gets one line, so blank lines keep their height.
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    laidOutWidth_[paragraph] = key;
}

// Gives the total height and each paragraph's top at a width. Results sit in a ring whose oldest
// slot is overwritten, so the reference holds only until enough other widths have been measured or
// the font changes: use it at once.
const LicenseTextView::Measure& LicenseTextView::measure(int width) const
{
    // The page's layout asks several times per pass, and a drag often comes
    // back to a width it had.
    const int key = lineKey(width);
    for (const Measure& measure : measures_) {
        if (measure.key == key)
            return measure;
    }
    Measure& measure = measures_[nextMeasure_];
    nextMeasure_ = (nextMeasure_ + 1) % measures_.size();
    measure.key = key;
    measure.tops.resize(paragraphs_.size());
    // The same font, text option and line heights as a text document makes
    // them, paragraph by paragraph.
    qreal height = 0;
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
        measure.tops[i] = height;
        layOutParagraph(i, width);
        const QTextLayout& layout = *paragraphs_[i];
        for (int line = 0; line < layout.lineCount(); ++line)
            height += layout.lineAt(line).height();
    }
    measure.height = static_cast<int>(std::ceil(height));
    return measure;
}

int LicenseTextView::heightForWidth(int width) const
{
    return measure(width).height;
}

QSize LicenseTextView::sizeHint() const
{
    return { 400, heightForWidth(width()) };
}

// Finds the last top at or above y. With tops 0, 16 and 48, a y of 20 gives paragraph 1; a y above
// the text gives 0 and one below it the last paragraph.
size_t LicenseTextView::paragraphAt(qreal y) const
{
    const std::vector<qreal>& tops = measure(width()).tops;
    const auto after = std::upper_bound(tops.begin(), tops.end(), y);
    return after == tops.begin() ? 0 : static_cast<size_t>(after - tops.begin() - 1);
}

// Turns a point into a text position by paragraph, then line, then character. Points above or
// below the text fall on its first or last line, so a drag out of the view still selects.
int LicenseTextView::positionAt(QPointF at) const
{
    const size_t paragraph = paragraphAt(at.y());
    layOutParagraph(paragraph, width());
    const QTextLayout& layout = *paragraphs_[paragraph];
    const qreal y = at.y() - measure(width()).tops[paragraph];
    int line = 0;
    while (line + 1 < layout.lineCount() && y >= layout.lineAt(line + 1).y())
        ++line;
    const QTextLine found = layout.lineAt(line);
    // Past the end of a wrapped line is its end, where the layout would give
    // the place before the last character.
    if (at.x() >= found.naturalTextWidth())
        return paragraphStart(paragraph) + found.textStart() + found.textLength();
    return paragraphStart(paragraph) + found.xToCursor(at.x());
}

void LicenseTextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    const QRect area = event->rect();
    const Measure& lines = measure(width());
    const int selectionStart = std::min(anchor_, cursor_);
    const int selectionEnd = std::max(anchor_, cursor_);
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::HighlightedText));
    // Only paragraphs that meet the exposed area are drawn, which keeps a long text cheap to
    // scroll.
    for (size_t i = paragraphAt(area.top()); i < paragraphs_.size() && lines.tops[i] <= area.bottom(); ++i) {
        layOutParagraph(i, width());
        QTextLayout& layout = *paragraphs_[i];
        const int start = paragraphStart(i);
        const int length = static_cast<int>(layout.text().size());
        QList<QTextLayout::FormatRange> selections;
        // The selection is cut to the paragraph and made relative to it: positions 90 to 110 in a
        // paragraph from 100 of length 20 give start 0 and length 10.
        if (selectionEnd > start && selectionStart < start + length) {
            const int from = std::max(selectionStart, start) - start;
            selections.append({ from, std::min(selectionEnd, start + length) - start - from, selected });
        }
        const QPointF at(0, lines.tops[i]);
        layout.draw(&painter, at, selections, area);
        // The newline takes one position between paragraphs, so this range, both ends included,
        // holds the cursor for just one paragraph.
        if (hasFocus() && cursor_ >= start && cursor_ <= start + length)
            layout.drawCursor(&painter, at, cursor_ - start);
    }
}

// The anchor stays where a selection began and the cursor is the end that moves, so either may be
// the larger. Clamping here lets callers pass positions one step outside the text.
void LicenseTextView::setSelection(int anchor, int cursor)
{
    const auto size = static_cast<int>(text_.size());
    anchor = std::clamp(anchor, 0, size);
    cursor = std::clamp(cursor, 0, size);
    if (anchor == anchor_ && cursor == cursor_)
        return;
    anchor_ = anchor;
    cursor_ = cursor;
    update();
}

QString LicenseTextView::selectedText() const
{
    return text_.mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

void LicenseTextView::selectAll()
{
    setSelection(0, static_cast<int>(text_.size()));
    offerSelection();
}

void LicenseTextView::copy() const
{
    if (anchor_ != cursor_)
        QApplication::clipboard()->setText(selectedText());
}

// Serves platforms with a separate selection clipboard, such as X11, where selecting alone is
// enough for a middle-click paste. A mouse drag calls it once on release, not at each move.
void LicenseTextView::offerSelection() const
{
    QClipboard* const clipboard = QApplication::clipboard();
    if (anchor_ != cursor_ && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LicenseTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int position = positionAt(event->position());
    setSelection(event->modifiers() & Qt::ShiftModifier ? anchor_ : position, position);
    selecting_ = true;
}

void LicenseTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    setSelection(anchor_, positionAt(event->position()));
}

void LicenseTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !selecting_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    selecting_ = false;
    offerSelection();
}

void LicenseTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The word under the pointer: letters, digits and underscores around it.
    const int position = positionAt(event->position());
    const auto inWord = [this](int at) {
        const QChar character = text_.at(at);
        return character.isLetterOrNumber() || character == QLatin1Char('_');
    };
    // In "see foo_1." a position of 6 grows to 4 and 9, which selects foo_1. Between two other
    // characters both ends stay put and the selection is empty.
    int start = position;
    int end = position;
    while (start > 0 && inWord(start - 1))
        --start;
    while (end < text_.size() && inWord(end))
        ++end;
    setSelection(start, end);
    // The release that follows finds selecting_ unset and does not offer the selection, so it is
    // done here.
    offerSelection();
}

bool LicenseTextView::moveCursor(QKeyEvent* event)
{
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
    };
    // The order matches the table below, whose row number is cast to a Step.
    enum Step { previousCharacter, nextCharacter, previousLine, nextLine, lineStart, lineEnd, textStart, textEnd };
    static const Move moves[] = {
        { QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar },
        { QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar },
        { QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine },
        { QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine },
        { QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine },
        { QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine },
        { QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument },
        { QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument },
    };
    int step = -1;
    bool extends = false;
    for (int i = 0; i < static_cast<int>(std::size(moves)); ++i) {
        if (event->matches(moves[i].move) || event->matches(moves[i].select)) {
            step = i;
            extends = event->matches(moves[i].select);
            break;
        }
    }
    if (step < 0)
        return false;

    // The cursor's paragraph and line.
    size_t paragraph = static_cast<size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), cursor_) - starts_.begin() - 1);
    // A measurement at another width may have left this paragraph broken differently.
    layOutParagraph(paragraph, width());
    const QTextLayout* layout = paragraphs_[paragraph].get();
    int local = cursor_ - paragraphStart(paragraph);
    QTextLine line = layout->lineForTextPosition(local);
    int target = cursor_;
    switch (static_cast<Step>(step)) {
    case previousCharacter:
        target = cursor_ - 1;
        break;
    case nextCharacter:
        target = cursor_ + 1;
        break;
    case lineStart:
        target = paragraphStart(paragraph) + (line.isValid() ? line.textStart() : 0);
        break;
    case lineEnd:
        target = paragraphStart(paragraph)
            + (line.isValid() ? std::min(line.textStart() + line.textLength(), static_cast<int>(layout->text().size()))
                              : 0);
        break;
    case textStart:
        target = 0;
        break;
    case textEnd:
        target = static_cast<int>(text_.size());
        break;
    case previousLine:
    case nextLine: {
        if (!line.isValid())
            break;
        // The horizontal place is kept: the target is the position nearest to x on the
        // neighbouring line, which may be the last line of the paragraph before or the first of
        // the one after. With no line that way the target stays the cursor.
        const qreal x = line.cursorToX(local);
        const int lineIndex = line.lineNumber() + (step == nextLine ? 1 : -1);
        if (lineIndex >= 0 && lineIndex < layout->lineCount()) {
            target = paragraphStart(paragraph) + layout->lineAt(lineIndex).xToCursor(x);
        } else if (step == nextLine ? paragraph + 1 < paragraphs_.size() : paragraph > 0) {
            paragraph = step == nextLine ? paragraph + 1 : paragraph - 1;
            layOutParagraph(paragraph, width());
            layout = paragraphs_[paragraph].get();
            const QTextLine next = layout->lineAt(step == nextLine ? 0 : layout->lineCount() - 1);
            target = paragraphStart(paragraph) + next.xToCursor(x);
        }
        break;
    }
    }
    // A plain move takes the anchor along and so drops the selection.
    setSelection(extends ? anchor_ : target, target);
    if (extends)
        offerSelection();
    return true;
}

void LicenseTextView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
    } else if (moveCursor(event)) {
        event->accept();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LicenseTextView::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once, so the menu lives on the heap and deletes itself when closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &LicenseTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(anchor_ != cursor_);
    QAction* selectAllAction = menu->addAction(tr("Select All"), this, &LicenseTextView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!text_.isEmpty());
    menu->popup(event->globalPos());
}

void LicenseTextView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void LicenseTextView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // An empty list makes the next measurement shape the text in the new font. It is cleared
        // before updateGeometry, so the height the parent layout then asks for is the new one.
        paragraphs_.clear();
        updateGeometry();
    }
}
