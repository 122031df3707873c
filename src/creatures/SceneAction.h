#pragma once

#include <QPointF>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

class SceneNode;

// How an action's progress p (0…1 of its duration) becomes the share of its
// change applied: linear p; ease-in p² (slow start); ease-in-out 3p² − 2p³
// (slow at both ends).
enum class ActionTiming { linear, easeIn, easeInOut };

// A description of something a node does over time; immutable, so one action
// may run on many nodes at once (SceneNode::run). Time is scene time: every
// step of the scene advances a running action by 1/60 s, a new action starts
// at elapsed 0, an action ends at the first step at which its duration has
// passed (within a microsecond, so a 0.1 s wait is 6 steps, never 7), and the
// time left over in that step passes on to what follows it in a sequence or
// repeat.
//
// moveBy and rotateBy add their change step by step, so several of them, and
// any direct change of the position, add up. Blocks and custom bodies are
// handed the node they run on rather than holding it, and are never called
// for a node outside its scene.
class SceneAction {
public:
    using Pointer = std::shared_ptr<const SceneAction>;
    using Block = std::function<void(SceneNode& node)>;
    // Called every step with the elapsed time (0…duration, after timing).
    using Body = std::function<void(SceneNode& node, double elapsed)>;

    static constexpr double endless = std::numeric_limits<double>::infinity();

    static Pointer fadeAlpha(double to, double duration);
    static Pointer moveBy(QPointF delta, double duration);
    static Pointer rotateBy(double radians, double duration);
    static Pointer scaleTo(double scale, double duration);
    static Pointer wait(double duration);
    static Pointer block(Block block);
    static Pointer custom(double duration, Body body);
    static Pointer removeFromParent();
    static Pointer sequence(std::vector<Pointer> actions);
    static Pointer group(std::vector<Pointer> actions);
    static Pointer repeat(Pointer action, int count);
    static Pointer repeatForever(Pointer action);

    // A copy with another timing; it shapes fades, moves, rotations, scales
    // and custom actions, and means nothing to the rest.
    Pointer withTiming(ActionTiming timing) const;

    // Seconds; `endless` for a repeat without end (or containing one).
    double duration() const { return duration_; }
    ActionTiming timing() const { return timing_; }

private:
    friend class RunningAction;

    enum class Kind { fade, move, rotate, scale, wait, block, custom, remove, sequence, group, repeat };

    SceneAction() = default;
    static std::shared_ptr<SceneAction> make(Kind kind, double duration);

    Kind kind_ = Kind::wait;
    double duration_ = 0;
    ActionTiming timing_ = ActionTiming::linear;
    QPointF delta_;
    double amount_ = 0; // target alpha or scale, or rotation
    Block block_;
    Body body_;
    std::vector<Pointer> actions_;
    int count_ = 0; // repeats; negative for ever
};
