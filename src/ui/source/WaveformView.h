#pragma once

#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

// A sample's waveform with the unused parts shaded and the playback line over
// it. It shows what it is given; the drop zone feeds it. Main thread only.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);

    void setPeaks(std::vector<float> peaks);
    const std::vector<float>& peaks() const { return peaks_; }
    // The strokes' colour (the displayed modulation colour).
    void setColor(const QColor& color);
    // Mirrors the waveform left to right; the shading and the line stay put.
    void setReversed(bool reversed);
    // The used part as fractions of the sample, start ≤ end.
    void setUsedPart(double start, double end);
    // How far the used part has played, none for no line. Repaints only the
    // strips of the old and the new line.
    void setPlaybackFraction(std::optional<double> fraction);
    std::optional<double> playbackFraction() const { return fraction_; }
    // The line's x in the view, none while there is no line.
    std::optional<double> playbackX() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> peaks_;
    QColor color_;
    bool reversed_ = false;
    double start_ = 0;
    double end_ = 1;
    std::optional<double> fraction_;
};
