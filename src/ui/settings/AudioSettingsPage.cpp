/*
 * Shows the output devices as rows painted by a delegate, with the main volume below them, and
 * keeps both in step with the settings store. refreshDevices() takes the rows from the audio
 * settings and puts them into the model, whose roles the delegate reads to paint. The view's own
 * selection is switched off: the marked row is part of the row data, so a click passes the row to
 * the settings, and the mark moves when the rows are read again. Store changes are sorted by key,
 * while the two device signals lead straight to refreshDevices().
 */
#include "ui/settings/AudioSettingsPage.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "audio/AudioDevices.h"
#include "ui/settings/SettingsControls.h"
#include "ui/theme/SymbolIcon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

constexpr double rowSpacing = 6;
constexpr double checkWidth = 14;
constexpr double horizontalPadding = 10;
constexpr double verticalPadding = 6;

// One row: the check mark (kept transparent when not selected, so that every
// title starts at the same place), the title, the subtitle in the dim colour,
// on a blue wash while selected.
class DeviceRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The zero width keeps long names from asking for a list wider than its box; paint() shortens
    // them instead. The height depends on the font alone: a font 15 high gives 15 + 2 * 6 = 27.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const QFontMetrics metrics(option.font);
        return QSize(0, static_cast<int>(std::ceil(metrics.height() + 2 * verticalPadding)));
    }

    // Draws the whole row without the base class, so no style selection or hover appears. The
    // painter is shared with the other rows, which is why its state is saved first and restored at
    // the end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = index.data(DeviceRowsModel::selectedRole).toBool();
        const bool dimmed = index.data(DeviceRowsModel::dimmedRole).toBool();
        const QRectF rect = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        if (selected) {
            QColor wash = ThemePalette::blue;
            wash.setAlphaF(0.25f);
            painter->fillRect(rect, wash);
        }
        const QColor foreground = dimmed ? ThemePalette::secondaryText : ThemePalette::text;
        // In a row that starts at 0 the check's square runs from 10 to 24 and the text begins at
        // 30.
        double x = rect.left() + horizontalPadding;
        if (selected)
            paintSymbol(*painter, QStringLiteral("checkmark"),
                QRectF(x, rect.center().y() - checkWidth / 2, checkWidth, checkWidth).adjusted(1.5, 1.5, -1.5, -1.5),
                foreground);
        x += checkWidth + rowSpacing;

        painter->setFont(option.font);
        const QFontMetricsF metrics(option.font);
        const double right = rect.right() - horizontalPadding;
        // A row narrower than its paddings would give a negative width, so the width stops at 0.
        const QRectF textRect(x, rect.top(), std::max(0.0, right - x), rect.height());
        // The title may take the full text width; the subtitle gets what is left.
        const QString title = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
        painter->setPen(foreground);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        const QString subtitle = index.data(DeviceRowsModel::subtitleRole).toString();
        if (!subtitle.isEmpty()) {
            // Measured on the shortened title, so the subtitle follows what is really drawn. In a
            // row 300 wide, a title of 100 ends at 130, and the subtitle runs from 136 to 290.
            const double subtitleX = x + metrics.horizontalAdvance(title) + rowSpacing;
            const QRectF subtitleRect(subtitleX, rect.top(), std::max(0.0, right - subtitleX), rect.height());
            painter->setPen(ThemePalette::secondaryText);
            painter->drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                metrics.elidedText(subtitle, Qt::ElideRight, subtitleRect.width()));
        }
        painter->restore();
    }
};

} // namespace

// A reset invalidates the view's indexes and makes it start over, so a refresh that brings equal
// rows stops here. The rows may change only between the begin and end calls.
void DeviceRowsModel::setRows(std::vector<AudioDeviceSettings::DeviceRow> rows)
{
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int DeviceRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DeviceRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AudioDeviceSettings::DeviceRow& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.title;
    // Gives in full what the row may show shortened, with the subtitle after a space if there is
    // one.
    case Qt::ToolTipRole: return row.subtitle.isEmpty() ? row.title : row.title + QLatin1Char(' ') + row.subtitle;
    case subtitleRole: return row.subtitle;
    case selectedRole: return row.selected;
    case dimmedRole: return row.dimmed;
    default: return {};
    }
}

AudioSettingsPage::AudioSettingsPage(SettingsModel& view, AudioDevices& devices, QWidget* parent)
    : QWidget(parent)
    , view_(view)
    , devices_(devices)
    , deviceBox_(new QListView(this))
    , playingThrough_(makeSettingsCaption({}, this))
    , volumeSlider_(new QSlider(Qt::Horizontal, this))
    , volumeText_(new SettingsValueText(this))
{
    deviceBox_->setModel(&rows_);
    // The view owns neither its model nor its delegate. The model is a member of the page, and the
    // delegate is made a child of the box so that it is deleted with it.
    deviceBox_->setItemDelegate(new DeviceRowDelegate(deviceBox_));
    deviceBox_->setFixedHeight(boxHeight);
    deviceBox_->setFrameShape(QFrame::NoFrame);
    deviceBox_->setSelectionMode(QAbstractItemView::NoSelection);
    deviceBox_->setFocusPolicy(Qt::NoFocus);
    // The view may then measure one row for all of them, which holds because the delegate's size
    // hint ignores the index.
    deviceBox_->setUniformItemSizes(true);
    deviceBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    deviceBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceBox_->setAutoFillBackground(true);
    QPalette boxColours = deviceBox_->palette();
    boxColours.setColor(QPalette::Base, ThemePalette::well);
    boxColours.setColor(QPalette::Window, ThemePalette::well);
    deviceBox_->setPalette(boxColours);
    // Device names are names, never markup.
    playingThrough_->setTextFormat(Qt::PlainText);

    // From -6000 to 0, which is -60 to 0 dB in steps of 0.01 dB.
    volumeSlider_->setRange(-60 * volumeSliderScale, 0);

    QBoxLayout* page = makeSettingsStack(10);
    setLayout(page);
    page->addWidget(makeSettingsTitle(QStringLiteral("Output device"), this));
    page->addWidget(deviceBox_);
    page->addWidget(playingThrough_);
    page->addWidget(makeSettingsDivider(this));
    QBoxLayout* volume = makeSettingsStack(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(makeSettingsTitle(QStringLiteral("Main volume"), this), 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(volumeText_, 0, Qt::AlignVCenter);
    volume->addLayout(header);
    volume->addWidget(volumeSlider_);
    page->addLayout(volume);
    page->addStretch(1);

    // Filled before the connections below are made, so showing the stored volume cannot write it
    // back.
    refreshDevices();
    refreshVolume();

    // clicked comes on the release over the row that was pressed.
    connect(deviceBox_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The view shows rows_ directly, with no sorting or filtering model between, so the
        // index's row is also the position in the vector.
        if (index.isValid())
            view_.audio().chooseRow(rows_.rows()[static_cast<size_t>(index.row())]);
    });
    // Blocked while the page follows the store: the user's moves only.
    connect(volumeSlider_, &QSlider::valueChanged, this,
        [this](int position) { view_.audio().setMainVolume(static_cast<double>(position) / volumeSliderScale); });
    // The chosen device is stored under two keys, and a change of either reads the rows and the
    // line again.
    connect(&view_, &SettingsModel::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("outputDeviceUID") || key == QLatin1String("outputDeviceName"))
            refreshDevices();
        else if (key == QLatin1String("mainVolumeDB"))
            refreshVolume();
    });
    // The rows and the line are worked out from the device list as well as the store, so they are
    // read again when devices or the system default change, even if no setting did.
    connect(&devices_, &AudioDevices::devicesChanged, this, &AudioSettingsPage::refreshDevices);
    connect(&devices_, &AudioDevices::systemDefaultChanged, this, &AudioSettingsPage::refreshDevices);
}

// The rectangle moves as the box scrolls, since it is measured in the viewport and not in the
// list's contents.
QRect AudioSettingsPage::rowRect(int row) const
{
    return deviceBox_->visualRect(rows_.index(row));
}

void AudioSettingsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The box and its rows are clipped to its rounded rectangle.
    QPainterPath outline;
    // A mask does not grow with its widget, so it is built again from the box's present size at
    // each resize. It consists of whole pixels, hence the conversion of the curve to an integer
    // polygon.
    outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(deviceBox_->size())), boxCornerRadius, boxCornerRadius);
    deviceBox_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void AudioSettingsPage::refreshDevices()
{
    rows_.setRows(view_.audio().deviceRows(devices_));
    const QString line = view_.audio().playingThroughText(devices_);
    playingThrough_->setText(line);
    // A hidden label takes no room in the layout, so an empty line leaves no gap above the
    // divider.
    playingThrough_->setVisible(!line.isEmpty());
}

// The reverse of the slider's handler: -12.5 dB becomes position -1250. The text is taken from the
// settings, not from the rounded position.
void AudioSettingsPage::refreshVolume()
{
    showOnSlider(volumeSlider_, view_.real("mainVolumeDB") * volumeSliderScale);
    volumeText_->setText(view_.audio().mainVolumeText());
}
