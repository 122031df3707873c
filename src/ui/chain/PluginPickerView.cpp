/*
 * Builds the picker sheet, wires it to its model and paints the tab chips. Input from the chips,
 * the list and the search field goes to the model, and the model's signals lead back to showTabs
 * and followRenaming, which bring the widgets in line with what the model then holds. An event
 * filter offers key presses to the model before the search field gets them. The constructor only
 * builds the sheet; present loads the descriptors and opens it.
 */
#include "ui/chain/PluginPickerView.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "catalogue/FavoritesStore.h"
#include "ui/chain/PluginPickerList.h"
#include "ui/chain/RenameTabDialog.h"
#include "ui/theme/ThemeButton.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Tab = PluginPickerModel::Tab;

// A plug-in's name in a menu item: Qt would read a single "&" as a mnemonic.
QString menuText(QString text)
{
    // "A & B" becomes "A && B", which the menu shows as "A & B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QFont chipFont()
{
    return themeFont(ThemeFontWeight::medium, 12);
}

} // namespace

PluginPickerView::PluginPickerView(PluginPickerModel::Setup setup, QWidget* parent)
    : QDialog(parent)
    , model_(new PluginPickerModel(std::move(setup), this))
{
    setWindowTitle(model_->title());
    setFixedSize(sheetSize);
    setFont(themeFont(ThemeFontWeight::everyday, 13));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(colours);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The widgets here are made without a parent; the layouts hand them to the sheet, which
    // deletes them. The tab bar must exist before showTabs runs below.
    column->addWidget(makeHeader());
    column->addWidget(makeTabBar());

    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setClearButtonEnabled(false);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(standardInset, 0, standardInset, standardInset);
    searchRow->addWidget(searchField_);
    column->addLayout(searchRow);
    connect(searchField_, &QLineEdit::textChanged, model_, &PluginPickerModel::setSearchText);
    searchField_->installEventFilter(this);

    list_ = new PluginPickerList(*model_);
    // The stretch gives the list all the height the other rows leave.
    column->addWidget(list_, 1);
    connect(list_, &PluginPickerList::rowClicked, model_, &PluginPickerModel::choose);
    connect(list_, &PluginPickerList::menuRequested, this, [this](int row, const QPoint& globalPoint) {
        // Filled anew for each request, so the titles match the favourites of that moment.
        QMenu menu(this);
        fillRowMenu(menu, row);
        menu.exec(globalPoint);
    });

    connect(model_, &PluginPickerModel::tabChanged, this, &PluginPickerView::showTabs);
    connect(model_, &PluginPickerModel::tabLabelsChanged, this, &PluginPickerView::showTabs);
    connect(model_, &PluginPickerModel::renamingChanged, this, &PluginPickerView::followRenaming);
    // Cancel, Escape and the window's close button all end here.
    connect(this, &QDialog::rejected, model_, &PluginPickerModel::cancel);
    // No model signal has come yet, so the chips get their first labels here.
    showTabs();
}

PluginPickerView::~PluginPickerView()
{
    // The base class deletes the field only after this class's part is gone; unhooked here, the
    // field no longer calls the filter by then.
    searchField_->removeEventFilter(this);
}

QWidget* PluginPickerView::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(standardInset, standardInset, standardInset, standardInset);
    auto* title = new QLabel(model_->title());
    // Without this QLabel would guess the format and could read a title with tags as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setFont(themeFont(ThemeFontWeight::emphasis, 14));
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, ThemePalette::text);
    title->setPalette(colours);
    row->addWidget(title);
    row->addStretch(1);
    cancelButton_ = new ThemeButton(QStringLiteral("Cancel"), { ThemeButtonStyle::Kind::normal, ThemePalette::blue });
    // Keeps a click or the focus chain from taking the keyboard away from the search field.
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(cancelButton_);
    return header;
}

QWidget* PluginPickerView::makeTabBar()
{
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(standardInset, 0, standardInset, 0);
    row->setSpacing(chipSpacing);
    for (Tab tab : PluginPickerModel::allTabs) {
        auto* chip = new PluginPickerTabChip(tab);
        // The tab's enum value is its index, here and in chip(), so the values must stay below
        // allTabs.size() without gaps, or a slot stays null.
        chips_[static_cast<size_t>(tab)] = chip;
        row->addWidget(chip, 0, Qt::AlignVCenter);
        connect(chip, &QAbstractButton::clicked, model_, [this, tab] { model_->selectTab(tab); });
        if (PluginPickerModel::isFavoriteTab(tab)) {
            connect(chip, &PluginPickerTabChip::menuRequested, this, [this, tab](const QPoint& globalPoint) {
                QMenu menu(this);
                fillTabMenu(menu, tab);
                menu.exec(globalPoint);
            });
        }
    }
    row->addStretch(1);

    // Scrolls sideways when long favourite names need it, without scroll bars.
    tabBar_ = new QScrollArea;
    tabBar_->setWidget(strip);
    tabBar_->setWidgetResizable(true);
    tabBar_->setFrameShape(QFrame::NoFrame);
    tabBar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabBar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabBar_->setFocusPolicy(Qt::NoFocus);
    tabBar_->viewport()->setAutoFillBackground(false);
    // Must come after setWidget, which switches the strip's background filling on.
    strip->setAutoFillBackground(false);
    // The chips have no text yet, but their height depends on the font alone, so the first one
    // stands for the rest.
    tabBar_->setFixedHeight(chips_.front()->sizeHint().height());
    // The wrapper holds the gap below the tabs, outside the scrolled area.
    auto* bar = new QWidget;
    auto* padded = new QVBoxLayout(bar);
    padded->setContentsMargins(0, 0, 0, tabBarBottom);
    padded->addWidget(tabBar_);
    return bar;
}

RenameTabDialog* PluginPickerView::renameDialog() const
{
    return renameDialog_.data();
}

PluginPickerTabChip& PluginPickerView::chip(Tab tab) const
{
    return *chips_[static_cast<size_t>(tab)];
}

// Runs for a changed tab as well as for changed labels, since both can alter what the strip must
// show.
void PluginPickerView::showTabs()
{
    const Tab current = model_->currentTab();
    for (PluginPickerTabChip* chip : chips_) {
        chip->setText(model_->tabLabel(chip->tab()));
        chip->setCurrent(chip->tab() == current);
        chip->updateGeometry();
    }
    // Sizes the strip to the new labels now, so that the scroll below works with current positions
    // and not with those of the old labels.
    tabBar_->widget()->adjustSize();
    tabBar_->ensureWidgetVisible(&chip(current), 0, 0);
}

void PluginPickerView::present(std::vector<PluginDescriptor> plugins)
{
    // Loaded before the sheet opens, so that it appears with its rows.
    model_->setPlugins(std::move(plugins));
    open();
    // The sheet takes the keyboard at once, whatever the window manager does.
    activateWindow();
    searchField_->setFocus(Qt::OtherFocusReason);
}

void PluginPickerView::fillRowMenu(QMenu& menu, int row) const
{
    // Leaves the menu empty for a row the model does not have, as pluginAt needs a valid one.
    if (row < 0 || row >= model_->rowCount())
        return;
    // The actions keep the plug-in's id and not its row, because the row may belong to another
    // plug-in once the list changes.
    const std::string id = model_->pluginAt(row).id;
    for (int list = 0; list < FavoritesStore::listCount; ++list) {
        menu.addAction(menuText(model_->favoriteItemTitle(id, list)), model_,
            [model = QPointer<PluginPickerModel>(model_), id, list] {
                if (model)
                    model->toggleFavorite(id, list);
            });
    }
}

void PluginPickerView::fillTabMenu(QMenu& menu, Tab tab) const
{
    // No value for a tab that is not a favourite list, and the menu then stays empty.
    const std::optional<int> list = PluginPickerModel::favoriteList(tab);
    if (!list)
        return;
    menu.addAction(QStringLiteral("Rename…"), model_, [model = QPointer<PluginPickerModel>(model_), list = *list] {
        if (model)
            model->beginRename(list);
    });
}

// Follows the model's renaming state: a slot being renamed opens the dialog, none takes it down. A
// dialog already up is kept, so repeated signals do not stack dialogs.
void PluginPickerView::followRenaming()
{
    if (model_->renamingSlot()) {
        if (!renameDialog_) {
            renameDialog_ = new RenameTabDialog(*model_, this);
            // A dialog that is closed deletes itself; the QPointer then turns null, and the next
            // rename builds a new one.
            renameDialog_->setAttribute(Qt::WA_DeleteOnClose);
            renameDialog_->open();
        }
        return;
    }
    if (renameDialog_) {
        // Ended by the dialog's own buttons, or by the model: either way it goes.
        renameDialog_->hide();
        // Deleted later, as the dialog may be the one whose signal led here; the pointer is
        // cleared at once so that a new rename does not find the old dialog.
        renameDialog_->deleteLater();
        renameDialog_.clear();
    }
}

bool PluginPickerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // True stops the key here, so the field never sees it; false lets the field handle it as
        // typing.
        return model_->handleKeyDown(key.key(), key.modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

// ---- PluginPickerTabChip

PluginPickerTabChip::PluginPickerTabChip(Tab tab, QWidget* parent)
    : QAbstractButton(parent)
    , tab_(tab)
{
    setFont(chipFont());
    setFocusPolicy(Qt::NoFocus);
    // Makes the layout use sizeHint exactly: a chip neither stretches nor shrinks, and long names
    // make the strip scroll instead.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PluginPickerTabChip::setCurrent(bool current)
{
    if (isCurrent_ == current)
        return;
    isCurrent_ = current;
    update();
}

QColor PluginPickerTabChip::textColor() const
{
    // The same test as in faceColor. The two must change together, or the current favourite's text
    // would lose its contrast with the face.
    if (PluginPickerModel::isFavoriteTab(tab_) && isCurrent_)
        return ThemePalette::panel;
    return isCurrent_ ? ThemePalette::text : ThemePalette::secondaryText;
}

QColor PluginPickerTabChip::faceColor() const
{
    if (PluginPickerModel::isFavoriteTab(tab_) && isCurrent_)
        return ThemePalette::text;
    return isCurrent_ ? ThemePalette::controlRaised : ThemePalette::control;
}

QColor PluginPickerTabChip::edgeColor() const
{
    // Transparent has an alpha of 0, which paintEvent takes as the sign to draw no outline.
    return PluginPickerModel::isFavoriteTab(tab_) && !isCurrent_ ? ThemePalette::secondaryText : QColor(Qt::transparent);
}

QSize PluginPickerTabChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // A label 40.3 wide and 15.2 high needs 60.3 by 25.2 with its padding, rounded up to 61 by 26
    // so that nothing is cut.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2 * paddingX)),
        static_cast<int>(std::ceil(metrics.height() + 2 * paddingY)));
}

void PluginPickerTabChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(face, faceColor());
    if (edgeColor().alpha() > 0) {
        QPainterPath edge;
        // A 1-wide line is centred on its path. On a chip 61 wide the path runs from 0.5 to 60.5
        // and the line covers 0 to 61; without the shift its outer half would be clipped.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
        painter.strokePath(edge, QPen(edgeColor(), 1));
    }
    painter.setPen(textColor());
    painter.setFont(font());
    // A favourite list's name as typed: no mnemonics, one line.
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PluginPickerTabChip::contextMenuEvent(QContextMenuEvent* event)
{
    // Sent whatever the chip's tab is; the view connects it for favourite tabs only, so on the
    // others a right click has no effect.
    emit menuRequested(event->globalPos());
    event->accept();
}
