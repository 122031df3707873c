#pragma once

#include "core/RandomSource.h"

#include <cstdint>
#include <functional>
#include <vector>

// A random tree of line segments in which every branch forks in two, drawn by
// the About window. Two turning angles and two length ratios are drawn once per
// tree and used at every fork, so the tree looks like itself at every scale.
// One path from the trunk to a tip is green; every other branch is grey.
//
// Tree units: the trunk is 1 long and starts at the origin; y grows upwards.
// A made tree never changes. Plain value, no Qt; any thread.
class TreeFractal {
public:
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };

    struct Segment {
        int64_t depth = 0; // 0 for the trunk, one more per fork
        Point start;
        Point end;
        bool isGreen = false;
        double grey = 0.5; // the grey level it settles into, 0 black … 1 white
        double birth = 0; // seconds after the start of growth; depth × 0.6
        bool operator==(const Segment&) const = default;
    };

    struct Pair {
        double first = 0;
        double second = 0;
        bool operator==(const Pair&) const = default;
    };

    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        double midX() const { return x + width / 2; }
    };

    static constexpr int64_t deepestDepth = 10;
    static constexpr double secondsPerLevel = 0.6;
    // A tree whose lowest point lies further below the ground is drawn again.
    static constexpr double groundTolerance = 0.001;
    static constexpr int maxDrawings = 200;

    // Draws trees until one stands on the ground, at most maxDrawings; the last
    // one is kept even if it dips. `minLength` is the shortest child length
    // that still lets a branch fork.
    explicit TreeFractal(double minLength, RandomSource& random = systemRandom());

    // A tree of the given parts, for drawing fixtures; `segments` in
    // depth-first order.
    TreeFractal(Pair turns, Pair ratios, std::vector<Segment> segments);

    // One drawing, standing or not.
    static TreeFractal generate(double minLength, RandomSource& random);

    // Calls `drawOne` until a tree stands on the ground or maxDrawings trees
    // were drawn, and keeps the last; `drawings`, when given, receives the count.
    static TreeFractal firstStanding(const std::function<TreeFractal()>& drawOne, int* drawings = nullptr);

    // Angles in degrees added to the heading at each fork; `first` is the smaller.
    const Pair& turns() const { return turns_; }
    // Factors from a parent's length to its first and its second child's.
    const Pair& ratios() const { return ratios_; }
    // Every branch, depth first: a branch, then its first child's subtree,
    // then its second child's.
    const std::vector<Segment>& segments() const { return segments_; }

    // The smallest rectangle around every start and end point; never thinner
    // than 0.001 in either direction.
    Rect bounds() const;
    bool standsOnGround() const { return bounds().y >= -groundTolerance; }
    // The greatest depth; 0 without segments.
    int64_t maxDepth() const;

    bool operator==(const TreeFractal&) const = default;

private:
    TreeFractal() = default;
    void grow(RandomSource& random, double minLength, int64_t depth, bool isGreen, Point start, double heading,
        double length);

    Pair turns_;
    Pair ratios_;
    std::vector<Segment> segments_;
};
