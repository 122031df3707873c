#include "creatures/GodRaysNode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Samples of the ray profile across the grid's angles: fine enough that
// interpolating between them is off by far less than one colour level.
constexpr int profileSamples = 1024;

// The strength eases towards its target with a time constant of 1 s and
// takes it exactly once this close.
constexpr double snapDistance = 0.0001;

// How far the breathing dims the light at most, and the strength from which
// it dims that far.
constexpr double breathingDepth = 0.02;
constexpr double fullBreathingStrength = 0.04;

// std::lround for a level of 0 … 255 without the library call, whose
// rounding-mode guard costs more than the rest of a grid cell: the fraction
// of a non-negative double is exact, so halves round up as lround's do.
int roundedLevel(double level)
{
    const int whole = static_cast<int>(level);
    return level - whole >= 0.5 ? whole + 1 : whole;
}

double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

GodRaysNode::GodRaysNode()
    : SceneNode(Kind::godRays)
{
    setZPosition(drawnDepth);
}

void GodRaysNode::update(double t)
{
    if (isHidden())
        return;
    const double dt = lastTime_ ? std::max(0.0, t - *lastTime_) : 0.0;
    lastTime_ = t;
    shownBase_ += (targetBase_ - shownBase_) * (1 - std::exp(-dt));
    if (std::abs(shownBase_ - targetBase_) < snapDistance)
        shownBase_ = targetBase_;
    if (shownBase_ > 0) {
        const double breathing = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t / breathingPeriod);
        const double dimmed = shownBase_ - breathingDepth * std::min(shownBase_ / fullBreathingStrength, 1.0) * breathing;
        strength_ = static_cast<float>(std::max(0.0, dimmed));
    } else {
        strength_ = 0;
    }
    clock_ = static_cast<float>(t);
}

double GodRaysNode::rayProfile(double angle, double time)
{
    const double s1 = std::sin(angle * density + time + 1.7 * std::sin(3.1 * angle - 0.6 * time));
    const double s2 = std::sin(1.63 * density * angle - 0.7 * time + 2.3);
    const double s3 = std::sin(0.41 * density * angle + 0.35 * time);
    double rays = 0.5 + 0.5 * (0.55 * s1 + 0.30 * s2 + 0.15 * s3);
    // Only the crests become rays.
    rays = smoothstep(0.30, 1.0, rays);
    rays *= rays;
    const double breathing = 0.85 + 0.15 * std::sin(0.5 * time + 2 * angle);
    return rays * breathing;
}

double GodRaysNode::depthFactor(double v)
{
    const double depth = std::clamp(1 - (sourceV - v) / rayLength, 0.0, 1.0);
    return depth * depth;
}

double GodRaysNode::intensity(double u, double v) const
{
    // The angle as seen from the source, from straight down, the scene's
    // proportions restored.
    const double angle = std::atan2((u - sourceU) * static_cast<double>(aspect_), -(v - sourceV));
    return rayProfile(angle, static_cast<double>(clock_) * speed) * depthFactor(v) * static_cast<double>(strength_);
}

const QImage& GodRaysNode::rayGrid(QSize cells) const
{
    cells = cells.expandedTo(QSize(1, 1));
    const GridState wanted { strength_, clock_, aspect_, cells };
    if (!(wanted == gridState_) || grid_.isNull()) {
        fillGrid(cells);
        gridState_ = wanted;
    }
    return grid_;
}

void GodRaysNode::fillGrid(QSize cells) const
{
    const int width = cells.width();
    const int height = cells.height();
    const auto centreU = [width](int x) { return (x + 0.5) / width; };
    const auto centreV = [height](int y) { return 1 - (y + 0.5) / height; };

    // The angles depend on the grid and the aspect alone.
    if (cells != anglesCells_ || aspect_ != anglesAspect_ || cellAngles_.empty()) {
        cellAngles_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        lowestAngle_ = highestAngle_ = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const auto angle = static_cast<float>(
                    std::atan2((centreU(x) - sourceU) * static_cast<double>(aspect_), -(centreV(y) - sourceV)));
                cellAngles_[static_cast<size_t>(y * width + x)] = angle;
                lowestAngle_ = (x == 0 && y == 0) ? angle : std::min(lowestAngle_, angle);
                highestAngle_ = (x == 0 && y == 0) ? angle : std::max(highestAngle_, angle);
            }
        }
        anglesCells_ = cells;
        anglesAspect_ = aspect_;
    }

    // The ray profile changes with the clock only: tabulate it once per frame.
    const double time = static_cast<double>(clock_) * speed;
    const double lowest = static_cast<double>(lowestAngle_);
    const double span = std::max(1e-9, static_cast<double>(highestAngle_) - lowest);
    profile_.resize(profileSamples + 1);
    for (int k = 0; k <= profileSamples; ++k)
        profile_[static_cast<size_t>(k)] = static_cast<float>(rayProfile(lowest + span * k / profileSamples, time));
    const double samplesPerRadian = profileSamples / span;

    if (grid_.size() != cells || grid_.format() != QImage::Format_ARGB32_Premultiplied)
        grid_ = QImage(cells, QImage::Format_ARGB32_Premultiplied);
    const double strength = static_cast<double>(strength_);
    for (int y = 0; y < height; ++y) {
        const double rowScale = depthFactor(centreV(y)) * strength * 255;
        auto* line = reinterpret_cast<QRgb*>(grid_.scanLine(y));
        const float* angles = cellAngles_.data() + static_cast<size_t>(y * width);
        for (int x = 0; x < width; ++x) {
            const double position = (static_cast<double>(angles[x]) - lowest) * samplesPerRadian;
            const int index = std::clamp(static_cast<int>(position), 0, profileSamples - 1);
            const double fraction = position - index;
            const double profile = static_cast<double>(profile_[static_cast<size_t>(index)]) * (1 - fraction)
                + static_cast<double>(profile_[static_cast<size_t>(index + 1)]) * fraction;
            const double level = std::clamp(profile * rowScale, 0.0, 255.0);
            line[x] = qRgba(roundedLevel(level * red), roundedLevel(level * green), roundedLevel(level * blue),
                roundedLevel(level));
        }
    }
}
