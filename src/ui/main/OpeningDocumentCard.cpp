/*
 * Keeps the name and the Quit flag that setOpening stores, and works out the title, the second
 * line, the card's size and its position from them on demand. sizeHint and paintEvent divide the
 * width the same way, into padding, spinner, gap, text and padding, so a change to one needs the
 * same change in the other. resizeEvent moves the spinner onto the centre line on which paintEvent
 * draws the title. When the name is taken away the card hides, and shownTitle is empty.
 */
#include "ui/main/OpeningDocumentCard.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/chain/SlotRowParts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double spinnerSpacing = 8;

QFont titleFont()
{
    return themeFont(ThemeFontWeight::medium, 12);
}

QFont lineFont()
{
    return themeFont(ThemeFontWeight::everyday, 11);
}

} // namespace

OpeningDocumentCard::OpeningDocumentCard(QWidget* area)
    : AreaCard(area)
    , spinner_(new LoadingSpinner(this))
{
    // A sign, not a control: presses go to the window under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

OpeningDocumentCard::~OpeningDocumentCard() = default;

QString OpeningDocumentCard::title(const QString& documentName)
{
    return QStringLiteral("Opening \u201c%1\u201d\u2026").arg(documentName);
}

QString OpeningDocumentCard::shownTitle() const
{
    return documentName_ ? title(*documentName_) : QString();
}

void OpeningDocumentCard::setOpening(std::optional<QString> documentName, bool leaveWaiting)
{
    // Both fields are stored first because the title, the second line and sizeHint read them.
    documentName_ = std::move(documentName);
    leaveWaiting_ = leaveWaiting;
    if (documentName_) {
        place();
        show();
        // Siblings made after the card would otherwise lie on top of it.
        raise();
    } else {
        hide();
    }
    // A new name can leave the size unchanged, and then no resize brings a repaint.
    update();
}

QSize OpeningDocumentCard::sizeHint() const
{
    // As wide as its text needs, at most a run's progress card.
    const double areaWidth = parentWidget() ? parentWidget()->width() : 0;
    double textWidth = QFontMetricsF(titleFont()).horizontalAdvance(shownTitle());
    double height = std::max(QFontMetricsF(titleFont()).height(), static_cast<double>(spinner_->height()));
    if (showsLeaveWaiting()) {
        textWidth = std::max(textWidth, QFontMetricsF(lineFont()).horizontalAdvance(leaveWaitingLine()));
        height += rowSpacing + QFontMetricsF(lineFont()).height();
    }
    // A spinner 16 wide and a text of 200 ask for 16 + 8 + 200 = 224, cut down to rowWidth where
    // that is less.
    const double rows = std::min(spinner_->width() + spinnerSpacing + textWidth, rowWidth(areaWidth));
    // Rounding up matters: a size rounded down would leave the text a fraction short and
    // paintEvent would elide it.
    return { static_cast<int>(std::ceil(rows + 2 * padding)), static_cast<int>(std::ceil(height + 2 * padding)) };
}

QRect OpeningDocumentCard::placement(QSize area) const
{
    const QSize card = sizeHint();
    // A card larger than the area gets a negative offset and sticks out evenly on both sides.
    return { (area.width() - card.width()) / 2, (area.height() - card.height()) / 2, card.width(), card.height() };
}

void OpeningDocumentCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The same head height as in paintEvent; if the two differed, spinner and title would no
    // longer line up.
    const double head = std::max(QFontMetricsF(titleFont()).height(), static_cast<double>(spinner_->height()));
    spinner_->move(static_cast<int>(padding), static_cast<int>(std::lround(padding + (head - spinner_->height()) / 2)));
}

void OpeningDocumentCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFace(painter);

    const double head = std::max(QFontMetricsF(titleFont()).height(), static_cast<double>(spinner_->height()));
    const double textLeft = padding + spinner_->width() + spinnerSpacing;
    const double textWidth = width() - textLeft - padding;
    painter.setFont(titleFont());
    painter.setPen(ThemePalette::text);
    // Eliding in the middle keeps the end of a long name readable.
    const QString titleText = QFontMetricsF(titleFont()).elidedText(shownTitle(), Qt::ElideMiddle, textWidth);
    painter.drawText(QRectF(textLeft, padding, textWidth, head), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    if (showsLeaveWaiting()) {
        painter.setFont(lineFont());
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(QRectF(textLeft, padding + head + rowSpacing, textWidth, QFontMetricsF(lineFont()).height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(lineFont()).elidedText(leaveWaitingLine(), Qt::ElideRight, textWidth));
    }
}
