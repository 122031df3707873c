#pragma once

#include "creatures/SceneNode.h"

#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class SceneView;

// The root of a scene tree: its size in points, its step count and the view
// presenting it. Scene coordinates have the origin at the bottom left and y
// up; the one flip to a view's y-down coordinates happens here, at the root.
//
// Time is counted in steps of exactly 1/60 s: step n runs at scene time
// n / 60, first update(t), then one step of every action in the tree. A
// FrameClock decides how many steps a frame runs. Subclasses are the
// scene's behaviour (update, didMoveToView, didChangeSize). Scenes live in a
// std::shared_ptr like every node. Main thread only.
class Scene : public SceneNode {
public:
    static constexpr double stepsPerSecond = 60;
    static constexpr double stepSeconds = 1 / stepsPerSecond;

    Scene();

    QSizeF size() const { return size_; }
    // Calls didChangeSize when the size changes.
    void setSize(QSizeF size);

    // The view presenting the scene, while there is one.
    SceneView* view() const { return view_; }

    int64_t stepCount() const { return stepCount_; }
    // The time of the next step.
    double time() const { return static_cast<double>(stepCount_) / stepsPerSecond; }
    // Runs one step: update(time()), then the actions of every node in the
    // tree that had actions when the action pass began.
    void step();

    // Scene coordinates to view coordinates (points, y down).
    QTransform viewTransform() const;

    // A press of the primary button at `location` (scene coordinates), the
    // `clickCount`-th in a row (the view counts them).
    virtual void mouseDown(QPointF location, int clickCount);

protected:
    // The per-step work of the scene, before its actions.
    virtual void update(double t);
    // Called each time a view starts presenting the scene (shown with a
    // positive size), after the view has set the scene's size.
    virtual void didMoveToView(SceneView& view);
    virtual void didChangeSize(QSizeF oldSize);

private:
    friend class SceneView;

    void runActions();
    void collectActiveNodes(const SceneNode& node);

    QSizeF size_;
    SceneView* view_ = nullptr;
    int64_t stepCount_ = 0;
    std::vector<std::shared_ptr<SceneNode>> activeNodes_; // reused by every step
};
