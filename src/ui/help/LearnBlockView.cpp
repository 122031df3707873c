/*
 * Turns one learning block into widgets, once, at construction. build() visits the block's variant
 * and either adds a text, picture or placeholder directly or hands over to an add method that
 * fills the same vertical layout with rows. The small widgets further down paint the marks,
 * callouts, pictures, tiles and swatches. They work out their theme colours while painting instead
 * of keeping the results, so each repaint asks for them again.
 */
#include "ui/help/LearnBlockView.h"

#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "ui/help/LearnStyle.h"
#include "ui/help/LearnTextView.h"
#include "ui/theme/SymbolIcon.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Merges several lambdas into one callable for std::visit. The using declaration brings all their
// call operators into one overload set; a block kind that no lambda accepts is a compile error,
// not a silent gap.
template <class... Kinds>
struct Overloaded : Kinds... {
    using Kinds::operator()...;
};
// Spelled out for compilers without deduction for aggregates.
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

LearnTextView* richText(const QString& text, ThemeFontWeight weight, double size, const QColor& color,
    double lineSpacing, QWidget* parent)
{
    return new LearnTextView(text, LearnTextView::Markup::rich, { themeFont(weight, size), color, lineSpacing }, parent);
}

// Takes an alignment where richText() takes a line spacing; the spacing here is fixed at 0.
LearnTextView* plainText(const QString& text, ThemeFontWeight weight, double size, const QColor& color,
    Qt::Alignment alignment, QWidget* parent)
{
    return new LearnTextView(
        text, LearnTextView::Markup::plain, { themeFont(weight, size), color, 0, alignment }, parent);
}

// Installs the layout on `widget`, which can hold only one, so this is called once for each
// widget.
QVBoxLayout* stack(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A small symbol widget that paints `name` in a square.
class SymbolMark : public QWidget {
public:
    // `color` is called at each paint, so whatever it captures must live as long as this widget.
    SymbolMark(QString name, int side, std::function<QColor()> color, QWidget* parent)
        : QWidget(parent)
        , name_(std::move(name))
        , color_(std::move(color))
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintSymbol(painter, name_, QRectF(rect()), color_());
    }

private:
    QString name_;
    std::function<QColor()> color_;
};

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Shared by markBaseline(), which measures with it, and the list mark's painting, so the computed
// baseline is that of the number drawn. It is made on first use, not at program start, when fonts
// aren't available yet.
const QFont& badgeFont()
{
    static const QFont font = themeFont(ThemeFontWeight::emphasis, 12);
    return font;
}

} // namespace

LearnBlockView::LearnBlockView(const LearnBlock& block, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , block_(block)
    , colors_(colors)
{
    build();
}

void LearnBlockView::build()
{
    // Must come before the visit: the add methods fetch this layout through layout() and cast it
    // to QVBoxLayout.
    QVBoxLayout* layout = stack(this, 0);
    std::visit(Overloaded {
                   [&](const LearnHeading& heading) {
                       layout->setContentsMargins(0, 6, 0, 0);
                       layout->addWidget(richText(heading.text, ThemeFontWeight::emphasis, 17,
                           LearnStyle::primaryText, 0, this));
                   },
                   [&](const LearnText& text) {
                       layout->addWidget(richText(text.text, ThemeFontWeight::everyday, 14,
                           LearnStyle::primaryText, 3, this));
                   },
                   [&](const LearnBullets& bullets) { addListItems(bullets.items, false); },
                   [&](const LearnSteps& steps) { addListItems(steps.items, true); },
                   [&](const LearnTip& tip) { addCallout(tip.text, true); },
                   [&](const LearnNote& note) { addCallout(note.text, false); },
                   [&](const LearnIllustration& illustration) {
                       layout->addWidget(new LearnPlaceholder(illustration.description, this));
                   },
                   [&](const LearnImage& image) {
                       // A picture that can't be loaded leaves a placeholder with its caption, so
                       // the reader still learns what belongs here.
                       if (std::optional<LearnPicture::Loaded> picture = LearnPicture::loadImage(image.fileName)) {
                           auto* view = new LearnPictureView(std::move(*picture), image.fileName, colors_, this);
                           view->setAccessibleName(image.caption);
                           layout->addWidget(view);
                       } else {
                           layout->addWidget(new LearnPlaceholder(image.caption, this));
                       }
                   },
                   [&](const LearnSymbols& symbols) { addSymbolRows(symbols.rows); },
                   [&](const LearnColors& colorRows) { addColorRows(colorRows.rows); },
               },
        block_);
}

// Bullets and numbered steps share this code: the mark gets the running number for steps and 0,
// which means a dot, for bullets.
void LearnBlockView::addListItems(const QStringList& items, bool numbered)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->setSpacing(numbered ? 9 : 7);
    int number = 0;
    for (const QString& item : items) {
        ++number;
        auto* row = new QHBoxLayout;
        row->setSpacing(numbered ? 10 : 9);
        auto* mark = new LearnListMark(numbered ? number : 0, colors_, this);
        LearnTextView* text = richText(item, ThemeFontWeight::everyday, 14, LearnStyle::primaryText, 3, this);
        // The mark's baseline on the text's first baseline: whichever starts
        // higher moves down.
        const double textBaseline = QFontMetricsF(themeFont(ThemeFontWeight::everyday, 14)).ascent();
        // The sign tells which side moves. With a text ascent of 13, a dot (baseline 7) gives 6,
        // so the mark moves down 6 and the text stays. A badge whose baseline is 14 gives -1, so
        // the mark stays and the text moves down 1.
        const int markTop = static_cast<int>(std::lround(textBaseline - mark->markBaseline()));
        mark->setMarkTop(std::max(0, markTop));
        text->setContentsMargins(0, std::max(0, -markTop), 0, 0);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
}

void LearnBlockView::addCallout(const QString& text, bool tip)
{
    layout()->addWidget(new LearnCallout(text, tip, colors_, this));
}

void LearnBlockView::addSymbolRows(const std::vector<LearnSymbolRow>& rows)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->setSpacing(10);
    for (const LearnSymbolRow& symbolRow : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // The tile keeps its fixed size at the top of the row, while the texts take the remaining
        // width and may wrap to more lines.
        row->addWidget(new LearnSymbolTile(symbolRow, colors_, this), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(richText(symbolRow.title, ThemeFontWeight::medium, 13, LearnStyle::primaryText, 0, this));
        texts->addWidget(richText(symbolRow.text, ThemeFontWeight::everyday, 13, LearnStyle::secondaryText, 2, this));
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
}

void LearnBlockView::addColorRows(const std::vector<LearnColorRow>& rows)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->setSpacing(9);
    for (const LearnColorRow& colorRow : rows) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* swatchColumn = new QVBoxLayout;
        // The margin sets the swatch 2 points below the top of the title beside it, and the
        // stretch under it keeps it there however tall the texts grow.
        swatchColumn->setContentsMargins(0, 2, 0, 0);
        swatchColumn->addWidget(new LearnSwatch(colorRow.tint, colors_, this));
        swatchColumn->addStretch();
        row->addLayout(swatchColumn);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(richText(colorRow.title, ThemeFontWeight::medium, 13, LearnStyle::primaryText, 0, this));
        texts->addWidget(plainText(colorRow.text, ThemeFontWeight::everyday, 13, LearnStyle::secondaryText,
            Qt::AlignLeft, this));
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
}

LearnListMark::LearnListMark(int number, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , number_(number)
    , colors_(colors)
{
    setFixedSize(markSize());
}

QSize LearnListMark::markSize() const
{
    // A number of 0 or less means a bullet dot; the baseline and the painting make the same
    // distinction.
    return number_ > 0 ? QSize(20, 20) : QSize(5, 5);
}

double LearnListMark::markBaseline() const
{
    if (number_ <= 0)
        return 7; // the dot ends 2 points above the baseline
    const QFontMetricsF metrics(badgeFont());
    // The number is centred on the circle's middle at 10, so its line starts (ascent + descent) /
    // 2 above that and its baseline lies one ascent further down, which comes to 10 + (ascent -
    // descent) / 2. An ascent of 11 and a descent of 3 give 14.
    return 10 + (metrics.ascent() - metrics.descent()) / 2;
}

// The widget grows by the offset, because the circle is painted that much lower and would be
// clipped otherwise: a dot moved down 6 needs 5 × 11. `top` must not be negative; addListItems()
// clamps it.
void LearnListMark::setMarkTop(int top)
{
    markTop_ = top;
    setFixedSize(markSize() + QSize(0, top));
}

void LearnListMark::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(QPointF(0, markTop_), QSizeF(markSize()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors_.accent());
    painter.drawEllipse(circle);
    if (number_ > 0) {
        painter.setFont(badgeFont());
        painter.setPen(LearnStyle::badgeNumber);
        painter.drawText(circle, Qt::AlignCenter, QString::number(number_));
    }
}

LearnCallout::LearnCallout(const QString& text, bool tip, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , tip_(tip)
    , colors_(colors)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    const QString symbol = tip ? QStringLiteral("lightbulb.fill") : QStringLiteral("info.circle.fill");
    // The lambda may capture `this` because the symbol is a child of the callout and is destroyed
    // with it.
    layout->addWidget(new SymbolMark(symbol, 17, [this] { return calloutColor(); }, this), 0, Qt::AlignTop);
    layout->addWidget(richText(text, ThemeFontWeight::everyday, 13, LearnStyle::primaryText, 2, this), 1);
}

QColor LearnCallout::calloutColor() const
{
    return tip_ ? colors_.evolve() : colors_.accent();
}

void LearnCallout::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = calloutColor();
    // calloutColor() returns a copy, so the faint alpha affects only the background; the bar asks
    // again and gets the full colour.
    fill.setAlphaF(0.12f);
    painter.fillPath(roundedRect(QRectF(rect()), 8), fill);
    // The bar on the left edge stops 6 short of the top and bottom, so a callout 50 high has a bar
    // of 38.
    painter.fillPath(roundedRect(QRectF(0, 6, 3, height() - 12), 2), calloutColor());
}

LearnPlaceholder::LearnPlaceholder(const QString& description, QWidget* parent)
    : QWidget(parent)
    , description_(description)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(8);
    layout->addWidget(new SymbolMark(QStringLiteral("photo"), 30, [] { return LearnStyle::secondaryText; }, this), 0,
        Qt::AlignHCenter);
    layout->addWidget(plainText(QStringLiteral("ILLUSTRATION"), ThemeFontWeight::emphasis, 10,
        LearnStyle::secondaryText, Qt::AlignHCenter, this));
    layout->addWidget(
        plainText(description, ThemeFontWeight::everyday, 12, LearnStyle::secondaryText, Qt::AlignHCenter, this));
}

void LearnPlaceholder::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so half a point of inset keeps the dashed outline
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(roundedRect(QRectF(rect()), 10), LearnStyle::placeholderFill);
    QPen dashes(LearnStyle::pictureBorder, 1);
    // Dash lengths count in pen widths; at width 1 that is 5 points drawn and 4 left open.
    dashes.setDashPattern({ 5, 4 });
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 10, 10);
}

LearnPictureView::LearnPictureView(
    LearnPicture::Loaded picture, const QString& fileName, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , picture_(std::move(picture))
    , fileName_(fileName)
    , colors_(colors)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the surrounding layout ask heightForWidth(), without which a picture shrunk to a
    // narrow column would keep a height meant for another width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Shrinks the picture to the column but never enlarges it. A 600 × 300 picture in a width of 400
// is drawn 400 × 200 at x = 0; in a width of 800 it stays 600 × 300 at x = 100. The natural width
// must be above zero, as it is the divisor.
QRectF LearnPictureView::pictureRectFor(double width) const
{
    const QSizeF natural = picture_.points;
    const double drawnWidth = std::min(width, natural.width());
    const double drawnHeight = drawnWidth * natural.height() / natural.width();
    // 4 points of space above and below; centred across the column.
    return { (width - drawnWidth) / 2, 4, drawnWidth, drawnHeight };
}

QRectF LearnPictureView::pictureRect() const
{
    return pictureRectFor(width());
}

int LearnPictureView::heightForWidth(int width) const
{
    // Rounds up so a fractional height isn't cut, then adds the 4 points above and the 4 below: a
    // drawn height of 200.4 needs 209.
    return static_cast<int>(std::ceil(pictureRectFor(width).height())) + 8;
}

QSize LearnPictureView::sizeHint() const
{
    const int width = static_cast<int>(std::ceil(picture_.points.width()));
    return { width, heightForWidth(width) };
}

QSize LearnPictureView::minimumSizeHint() const
{
    // A small minimum lets the column become narrower than the picture's natural width, which
    // pictureRectFor() then shrinks to fit.
    return { 40, heightForWidth(40) };
}

void LearnPictureView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = pictureRect();
    const QPainterPath clip = roundedRect(frame, 8);
    // A plain smooth transform shimmers when shrinking a picture several
    // times over; an area-averaged copy at the drawn size does not.
    const QSize pixels = (frame.size() * devicePixelRatioF()).toSize();
    // The copy is kept between paints and remade when the drawn size or the screen's pixel ratio
    // changes. Ignoring the aspect ratio matters: the frame already has the right one, and the
    // copy must come out at exactly `pixels`, or this test would fail at every paint and scale
    // again.
    if (scaled_.size() != pixels)
        scaled_ = picture_.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The saved state confines the rounded clip to the image, so the border and the badges below
    // are drawn unclipped.
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(frame, scaled_);
    painter.restore();
    painter.setPen(QPen(LearnStyle::pictureBorder, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-point inset keeps the outline within the frame, and a radius of 7.5 instead of 8
    // lets it run parallel to the clipped corner.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);

    for (const LearnPicture::Marker& marker : LearnPicture::markersOf(fileName_)) {
        // Both widths go in because the badges follow the drawn size, not the natural one. The
        // centre that comes back is relative to the frame, hence the added left and top.
        const LearnPicture::Placement place = LearnPicture::place(marker, frame.width(), picture_.points.width());
        const QRectF badge(frame.left() + place.centreX - place.badgeSide / 2,
            frame.top() + place.centreY - place.badgeSide / 2, place.badgeSide, place.badgeSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.accent());
        painter.drawEllipse(badge);
        QFont font = themeFont(ThemeFontWeight::emphasis, 12);
        // QFont takes only whole pixel sizes above zero, so a heavily shrunk picture whose number
        // size rounds to 0 gets 1.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(place.numberSize))));
        painter.setFont(font);
        painter.setPen(LearnStyle::badgeNumber);
        painter.drawText(badge, Qt::AlignCenter, QString::number(marker.number));
    }
}

LearnSymbolTile::LearnSymbolTile(const LearnSymbolRow& row, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , symbol_(row.symbol)
    , tint_(row.tint)
    , colors_(colors)
{
    setFixedSize(30, 30);
}

QColor LearnSymbolTile::symbolColor() const
{
    // Neutral is settled here, as the primary text colour; only the other tints go to
    // learnTintColor().
    return tint_ == LearnTint::neutral ? LearnStyle::primaryText : learnTintColor(tint_, colors_);
}

void LearnSymbolTile::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), 7), LearnStyle::tabFill);
    // A 17-point symbol centred in the 30-point tile: (30 - 17) / 2 = 6.5 on each side.
    paintSymbol(painter, symbol_, QRectF(6.5, 6.5, 17, 17), symbolColor());
}

LearnSwatch::LearnSwatch(LearnTint tint, const ThemeColors& colors, QWidget* parent)
    : QWidget(parent)
    , tint_(tint)
    , colors_(colors)
{
    setFixedSize(30, 18);
}

QColor LearnSwatch::swatchColor() const
{
    // Unlike the symbol tile, the swatch makes no exception for neutral and passes each tint on.
    return learnTintColor(tint_, colors_);
}

void LearnSwatch::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(QRectF(rect()), 4), swatchColor());
}
