#pragma once

#include "app/parameters/Binding.h"
#include "engine/EvolveOptions.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class KnobView;
class ThemeColors;

// The Deviation row of the Evolve controls: the Deviation knob over its label
// at the leading side, and the two mode symbols (the DNA and the waveform)
// with the name of the Evolve mode under them. A lit symbol says what
// evolves: DNA Based lights the DNA, Render Based the waveform, DNA + Render
// both.
//
// A click anywhere on the row outside the knob and its label steps the mode
// (the symbols do not choose their own mode): the lit symbols dim while the
// mouse is down, and a release within 6 pt of the press runs `onStep`; a
// longer drag does nothing. Hovering a symbol shows the mode's name. Main
// thread only.
class EvolveModeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxClickTravel = 6; // points
    static constexpr QSizeF knobSize { 58, 58 };
    static constexpr double knobLeading = 35;
    static constexpr double dnaSize = 26.1;
    static constexpr double waveformSize = 40.6;
    static constexpr double symbolCentreY = 36.54;
    static constexpr double nameCentreY = 71.84;
    static constexpr double hitAreaMargin = 12;

    struct Inputs {
        Binding<double> deviation;
        std::function<EvolveOptions()> options;
        std::function<bool()> isModeFixed;
        std::function<void()> onStep;
    };

    EvolveModeRow(const ThemeColors& colors, Inputs inputs, QWidget* parent = nullptr);

    KnobView& knob() const { return *knob_; }

    // The symbols' hit areas, squares 12 pt wider than the symbols, and the
    // knob column (knob and label), in the row's coordinates.
    QRectF dnaHitArea() const;
    QRectF waveformHitArea() const;
    QRectF labelRect() const;
    QRectF columnRect() const;

    bool modeIsPressed() const { return pressPoint_.has_value(); }
    bool dnaIsHovered() const { return dnaIsHovered_; }
    bool renderIsHovered() const { return renderIsHovered_; }
    // The mode name's opacity of the moment, 0…1.
    double nameOpacity() const;
    // Which symbols the options light.
    static bool isDNALit(const EvolveOptions& options);
    static bool isWaveformLit(const EvolveOptions& options);
    // The opacity a lit symbol is drawn at now.
    double litOpacity() const;
    static double litOpacity(bool isModeFixed, bool modeIsPressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF symbolCentre(double fractionOfWidth) const;
    void setHover(bool dna, bool render);
    int rowHeight() const;

    Inputs inputs_;
    KnobView* knob_;
    AnimatedValue* nameOpacity_;
    std::optional<QPointF> pressPoint_;
    bool dnaIsHovered_ = false;
    bool renderIsHovered_ = false;
};
