#pragma once

#include "engine/SourceSample.h"
#include "ui/theme/DropTarget.h"

#include <QColor>
#include <QList>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QDropEvent;
class WaveformView;

// The sample drop zone: a rounded box that invites a drop (empty) or shows the
// loaded sample's waveform, file name and duration. A click on the box opens
// the open panel, a click on the file name only calls onSelect. It takes
// dropped sound files and renders dragged out of our columns. It keeps no
// state but the drop highlight; the panel feeds it. Main thread only.
class DropZoneView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onSelect;
        // The accepted files of one drop (or the one file chosen in the open panel), in order.
        std::function<void(const QList<QUrl>& files)> onFilesDropped;
        std::function<void(const QUuid& render)> onRenderDropped;
        // How far the sound with that identifier has played, 0…1; none when it does not play.
        std::function<std::optional<double>(const QUuid& sound)> playbackFraction;
    };

    static constexpr double outerMargin = 12;
    static constexpr double cornerRadius = 12;
    static constexpr double borderWidth = 2;
    static constexpr double waveformHeight = 70;
    // The least a waveform keeps before the lines under it give way.
    static constexpr double minimumWaveformHeight = 24;
    static constexpr int frameInterval = 16; // ms between playback-line frames

    explicit DropZoneView(Actions actions, QWidget* parent = nullptr);

    void setSource(std::optional<SourceSample> source);
    const std::optional<SourceSample>& source() const { return source_; }
    void setFocused(bool focused);
    void setUsedPart(double start, double end);
    void setReversed(bool reversed);
    // The line moves every frame while playing; it stays where it is otherwise.
    void setPlaying(bool playing);
    bool isPlaying() const { return frameTimer_.isActive(); }
    // The highlight (modulation) colour.
    void setHighlight(const QColor& color);

    bool isTargeted() const { return dropTarget_->isTargeted(); }
    WaveformView& waveform() const { return *waveform_; }
    // The box inside the outer margin; clicks there open the open panel.
    QRectF boxRect() const;
    // Where the file name is drawn (its chip); empty without a source, or
    // when the box is too short for it.
    QRectF fileNameRect() const;
    // Reads the playback fraction once and moves the line.
    void updatePlaybackLine();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void chooseFile();
    void takeDrop(QDropEvent& event);
    void layoutContent();
    QRectF contentRect() const;
    // The column of the loaded look, centred: waveform, file name, duration,
    // fitted inside the box. A line that does not fit has an empty rectangle.
    struct LoadedLayout {
        QRectF waveform;
        QRectF fileName;
        QRectF duration;
    };
    LoadedLayout loadedLayout() const;

    Actions actions_;
    std::optional<SourceSample> source_;
    bool isFocused_ = false;
    QColor highlight_;
    DropTarget* dropTarget_;
    WaveformView* waveform_;
    QTimer frameTimer_;
};
