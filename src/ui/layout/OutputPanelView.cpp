#include "ui/layout/OutputPanelView.h"

#include "app/layout/ShortenedPath.h"
#include "app/services/RevealService.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeButton.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr QMargins barPadding { 12, 10, 12, 10 };
constexpr int itemSpacing = 12;
// Between the folder symbol and the path.
constexpr int symbolSpacing = 6;
constexpr int folderSymbolSide = 16;
constexpr int outputMenuIconSize = 16;
// The most the path keeps for its last folder's name before the titles give
// way: a longer name is shortened in its own middle.
constexpr double longestReadablePath = 200;

QFont pathFont()
{
    return themeFont(ThemeFontWeight::everyday, 12);
}

// The folder symbol and the path, shortened in the middle to its width; its
// symbol and text take the context click.
class FolderRow : public QWidget {
public:
    explicit FolderRow(OutputPanelView& bar)
        : QWidget(&bar)
        , bar_(bar)
    {
        setFont(pathFont());
    }

    double textWidth(const QString& text) const { return QFontMetricsF(font()).horizontalAdvance(text); }
    int leading() const { return folderSymbolSide + symbolSpacing; }
    int naturalWidth() const { return leading() + static_cast<int>(std::ceil(textWidth(bar_.outputFolder()))); }
    // The last folder's name whole, within reason.
    int namedWidth() const
    {
        const double least = textWidth(ShortenedPath::leastReadable(bar_.outputFolder()));
        return std::min(naturalWidth(), leading() + static_cast<int>(std::ceil(std::min(least, longestReadablePath))));
    }
    // The symbol and an ellipsis.
    int leastWidth() const
    {
        return std::min(naturalWidth(), leading() + static_cast<int>(std::ceil(textWidth(QStringLiteral("\u2026")))));
    }
    int naturalHeight() const
    {
        return std::max(folderSymbolSide, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
    }

    QString shownPath() const
    {
        return ShortenedPath::fit(bar_.outputFolder(), QFontMetricsF(font()), std::max(width() - leading(), 0));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const double middle = height() / 2.0;
        paintSymbol(painter, QStringLiteral("folder"),
            QRectF(0, middle - folderSymbolSide / 2.0, folderSymbolSide, folderSymbolSide), ThemePalette::secondaryText);
        painter.setFont(font());
        painter.setPen(ThemePalette::secondaryText);
        painter.drawText(QRectF(leading(), 0, width() - leading(), height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownPath());
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Only the symbol and the text, not the room the path leaves.
        const double textEnd = leading() + QFontMetricsF(font()).horizontalAdvance(shownPath());
        if (event->pos().x() > textEnd) {
            event->ignore();
            return;
        }
        QMenu menu(this);
        bar_.fillFolderMenu(menu);
        menu.exec(event->globalPos());
    }

private:
    OutputPanelView& bar_;
};

// The steps of OutputPanelView::widthSteps: the titles at their last words and
// the path naming its last folder; the next step has every title whole.
constexpr std::size_t lastWordsStep = 2;

// Widths between each item's least and natural width that add up to
// `available`: every item gets the same share, capped at its natural width,
// until the room is used. Below the sum of the least widths every item is at
// its least.
std::vector<int> shareWidths(const std::vector<int>& least, const std::vector<int>& natural, int available)
{
    const auto sum = [](const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); };
    if (sum(natural) <= available)
        return natural;
    if (sum(least) >= available)
        return least;
    const auto widthsAt = [&](int level) {
        std::vector<int> widths(least.size());
        for (std::size_t i = 0; i < least.size(); ++i)
            widths[i] = std::clamp(level, least[i], std::max(least[i], natural[i]));
        return widths;
    };
    // The highest level whose widths still fit; what is left over goes to
    // the first item.
    int low = 0;
    int high = *std::max_element(natural.begin(), natural.end());
    while (low < high) {
        const int level = (low + high + 1) / 2;
        if (sum(widthsAt(level)) <= available)
            low = level;
        else
            high = level - 1;
    }
    std::vector<int> widths = widthsAt(low);
    widths.front() += available - sum(widths);
    return widths;
}

// From `lastWords` (the path and each title at its last word) towards
// `whole`: titles become whole one by one, the cheapest first, while the path
// keeps its width in `lastWords`.
std::vector<int> wholeTitlesFirst(const std::vector<int>& lastWords, const std::vector<int>& whole, int available)
{
    std::vector<int> widths = lastWords;
    std::vector<std::size_t> titles(widths.size() - 1);
    std::iota(titles.begin(), titles.end(), 1);
    std::stable_sort(titles.begin(), titles.end(),
        [&](std::size_t a, std::size_t b) { return whole[a] - lastWords[a] < whole[b] - lastWords[b]; });
    int spare = available - std::accumulate(widths.begin(), widths.end(), 0);
    for (const std::size_t title : titles) {
        const int cost = whole[title] - widths[title];
        if (cost > spare)
            break;
        widths[title] = whole[title];
        spare -= cost;
    }
    return widths;
}

} // namespace

OutputPanelView::OutputPanelView(Actions actions, QWidget* parent)
    : QWidget(parent)
    , folderRow_(new FolderRow(*this))
{
    setFont(themeFont(ThemeFontWeight::medium, 13));
    const std::array<std::pair<QString, std::function<void()>>, 4> buttons { {
        { QStringLiteral("Export Selected"), std::move(actions.onExportSelected) },
        { QStringLiteral("Export All"), std::move(actions.onExportAll) },
        { QStringLiteral("Output Folder"), std::move(actions.onChooseFolder) },
        { QStringLiteral("Settings"), std::move(actions.onOpenSettings) },
    } };
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* button
            = new ThemeButton(buttons[i].first, { ThemeButtonStyle::Kind::normal, ThemePalette::blue }, this);
        // "Output Folder" reads as "Folder" sooner than as "Ou…r".
        button->setTitleFits(false, true);
        connect(button, &ThemeButton::clicked, this, [action = buttons[i].second] {
            if (action)
                action();
        });
        buttons_[i] = button;
    }
    updateEnabling();
}

void OutputPanelView::setOutputFolder(const QString& path)
{
    if (path == outputFolder_)
        return;
    outputFolder_ = path;
    updateGeometry();
    placeChildren();
    folderRow_->update();
    emit wholeTitlesWidthChanged();
}

void OutputPanelView::setCanExportSelected(bool canExportSelected)
{
    canExportSelected_ = canExportSelected;
    updateEnabling();
}

void OutputPanelView::setExporting(bool isExporting)
{
    isExporting_ = isExporting;
    updateEnabling();
}

void OutputPanelView::updateEnabling()
{
    exportSelectedButton()->setEnabled(canExportSelected_ && !isExporting_);
    exportAllButton()->setEnabled(!isExporting_);
}

QString OutputPanelView::shownPath() const
{
    return static_cast<const FolderRow*>(folderRow_)->shownPath();
}

void OutputPanelView::fillFolderMenu(QMenu& menu) const
{
    QAction* show = menu.addAction(
        symbolIcon(QStringLiteral("folder"), outputMenuIconSize, ThemePalette::text), showInFileManagerTitle);
    connect(show, &QAction::triggered, this, [folder = outputFolder_] { showOutputFolderInFileManager(folder); });
}

std::vector<std::vector<int>> OutputPanelView::widthSteps() const
{
    const auto* row = static_cast<const FolderRow*>(folderRow_);
    std::vector<int> natural { row->naturalWidth() };
    std::vector<int> readable { row->namedWidth() };
    std::vector<int> least { row->leastWidth() };
    for (const ThemeButton* button : buttons_) {
        natural.push_back(button->sizeHint().width());
        // The last word still says which button it is; its last letter does not.
        const QStringList words = button->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int lastWord = words.isEmpty() ? natural.back() : button->sizeForLabel(words.back()).width();
        readable.push_back(std::min(lastWord, natural.back()));
        least.push_back(std::min(button->minimumSizeHint().width(), readable.back()));
    }
    readable.front() = std::max(readable.front(), least.front());
    const auto withPath = [](std::vector<int> widths, int path) {
        widths.front() = path;
        return widths;
    };
    return {
        least,
        withPath(readable, least.front()),
        readable,
        withPath(natural, readable.front()),
        natural,
    };
}

QSize OutputPanelView::sizeHint() const
{
    const std::vector<int> natural = widthSteps().back();
    int height = static_cast<const FolderRow*>(folderRow_)->naturalHeight();
    for (const ThemeButton* button : buttons_)
        height = std::max(height, button->sizeHint().height());
    const int width = std::accumulate(natural.begin(), natural.end(), 0) + itemSpacing * static_cast<int>(buttons_.size());
    return QSize(width, height).grownBy(barPadding);
}

int OutputPanelView::wholeTitlesWidth() const
{
    const std::vector<int> readable = widthSteps()[lastWordsStep + 1];
    return std::accumulate(readable.begin(), readable.end(), 0) + itemSpacing * static_cast<int>(buttons_.size())
        + barPadding.left() + barPadding.right();
}

int OutputPanelView::readableWidth() const
{
    const std::vector<int> recognisable = widthSteps()[lastWordsStep];
    return std::accumulate(recognisable.begin(), recognisable.end(), 0)
        + itemSpacing * static_cast<int>(buttons_.size()) + barPadding.left() + barPadding.right();
}

int OutputPanelView::wholeTitlesWidthForAnyFolder() const
{
    const auto* row = static_cast<const FolderRow*>(folderRow_);
    return wholeTitlesWidth() - row->namedWidth() + row->leading() + static_cast<int>(std::ceil(longestReadablePath));
}

QSize OutputPanelView::minimumSizeHint() const
{
    const std::vector<int> least = widthSteps().front();
    const int width = std::accumulate(least.begin(), least.end(), 0) + itemSpacing * static_cast<int>(buttons_.size());
    return QSize(width + barPadding.left() + barPadding.right(), sizeHint().height());
}

void OutputPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::control);
}

void OutputPanelView::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void OutputPanelView::placeChildren()
{
    const QRect content = rect().marginsRemoved(barPadding);
    const int room = std::max(content.width() - itemSpacing * static_cast<int>(buttons_.size()), 0);
    const std::vector<std::vector<int>> steps = widthSteps();
    const auto sum = [](const std::vector<int>& widths) { return std::accumulate(widths.begin(), widths.end(), 0); };
    // Between the widest step that fits and the next one up, the items that
    // differ share the room; but a title is either whole or its last word:
    // as many as fit are whole, the cheapest first, and the path takes the rest.
    std::vector<int> widths = steps.front();
    for (std::size_t step = 0; step + 1 < steps.size() && sum(steps[step]) <= room; ++step)
        widths = step == lastWordsStep ? wholeTitlesFirst(steps[step], steps[step + 1], room)
                                       : shareWidths(steps[step], steps[step + 1], room);
    // Room no title can use lengthens the path.
    widths.front() = std::max(widths.front(), std::min(steps.back().front(), room - sum(widths) + widths.front()));
    const auto* row = static_cast<const FolderRow*>(folderRow_);

    const auto centred = [&content](int x, int width, int height) {
        return QRect(x, content.top() + (content.height() - height) / 2, width, height);
    };
    folderRow_->setGeometry(centred(content.left(), widths[0], row->naturalHeight()));
    // The flexible room between the folder and the buttons pushes the
    // buttons to the trailing edge.
    int x = content.right() + 1 - std::accumulate(widths.begin() + 1, widths.end(), 0)
        - itemSpacing * static_cast<int>(buttons_.size() - 1);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(centred(x, widths[i + 1], buttons_[i]->sizeHint().height()));
        x += widths[i + 1] + itemSpacing;
    }
}
