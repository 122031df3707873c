#pragma once

#include "creatures/SceneNode.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

// Soft shafts of light falling from a point above the top of the scene: a
// node covering the whole scene (the scene sets its size and centres it),
// behind everything (z -100), added to what lies below. The scene sets the
// strength to ease towards; the node follows it with a time constant of 1 s,
// dims it slowly once every 20 s, and moves the rays with the frame time.
//
// The light is a function of the texture coordinate (u, v), 0…1 across and
// up the node (intensity()). The renderer samples it on a coarse grid
// (rayGrid()), stretches that over the node and adds it; at strength 0 it
// draws nothing. Main thread only.
class GodRaysNode : public SceneNode {
public:
    // The light's colour; a pixel of intensity i adds (0.7 i, 0.9 i, 1.0 i, i).
    static constexpr double red = 0.7;
    static constexpr double green = 0.9;
    static constexpr double blue = 1.0;
    // The light's origin in texture coordinates: 30 % from the left, 20 % of
    // the height above the top edge.
    static constexpr double sourceU = 0.3;
    static constexpr double sourceV = 1.2;
    static constexpr double density = 8; // rays around the source
    static constexpr double speed = 0.5; // how fast they move
    static constexpr double rayLength = 1.6; // scene heights below the source where they end
    static constexpr double breathingPeriod = 20; // seconds
    static constexpr double drawnDepth = -100;

    GodRaysNode();

    QSizeF size() const { return size_; }
    void setSize(QSizeF size) { size_ = size; }
    // The scene's width / height.
    float aspect() const { return aspect_; }
    void setAspect(float aspect) { aspect_ = aspect; }
    double targetBase() const { return targetBase_; }
    void setTargetBase(double target) { targetBase_ = target; }
    double shownBase() const { return shownBase_; }
    // What the light is drawn with, and the frame time it shows.
    float strength() const { return strength_; }
    float clock() const { return clock_; }

    // Once per frame with the frame time t in seconds; nothing while hidden.
    void update(double t);

    // The light's intensity at (u, v) with the current strength, clock and aspect.
    double intensity(double u, double v) const;
    // How the light falls off below the source: 1 at its height, 0 at rayLength below.
    static double depthFactor(double v);

    // intensity() at the centres of a grid of `cells` (first row at the top),
    // as premultiplied colours; made afresh only when the strength, clock,
    // aspect or grid changes.
    const QImage& rayGrid(QSize cells) const;

private:
    // The rays and their breathing along the angle a from straight down.
    static double rayProfile(double angle, double time);
    void fillGrid(QSize cells) const;

    QSizeF size_ { 1, 1 };
    float strength_ = 0;
    float aspect_ = 1;
    float clock_ = 0;
    double targetBase_ = 0;
    double shownBase_ = 0;
    std::optional<double> lastTime_;

    struct GridState {
        float strength = -1;
        float clock = 0;
        float aspect = 0;
        QSize cells;
        bool operator==(const GridState&) const = default;
    };
    mutable GridState gridState_;
    mutable QImage grid_;
    // The angle of every cell centre from the source, for one aspect and grid.
    mutable std::vector<float> cellAngles_;
    mutable float anglesAspect_ = 0;
    mutable QSize anglesCells_;
    mutable float lowestAngle_ = 0;
    mutable float highestAngle_ = 0;
    mutable std::vector<float> profile_; // rayProfile() tabulated from lowestAngle_ to highestAngle_
};
