#pragma once

#include "creatures/SceneAction.h"

#include <memory>
#include <vector>

class SceneNode;

// One run of a SceneAction on one node: its elapsed time, the values it
// started from and, for sequences, groups and repeats, the runs of its parts.
// Main thread only.
class RunningAction {
public:
    // Slack when comparing elapsed time with a duration, so that sums of
    // 1/60 s steps end an action at the step its duration names.
    static constexpr double tolerance = 1e-6;

    explicit RunningAction(SceneAction::Pointer action);

    // Moves the run on by `seconds` (0 at its first step). Returns the time
    // left over once it has ended, else a negative number. Does nothing, and
    // keeps running, while `node` is outside a scene.
    double advance(SceneNode& node, double seconds);

private:
    double advanceInterval(SceneNode& node, double seconds);
    double advanceSequence(SceneNode& node, double seconds);
    double advanceGroup(SceneNode& node, double seconds);
    double advanceRepeat(SceneNode& node, double seconds);
    void start(SceneNode& node);

    SceneAction::Pointer action_;
    bool started_ = false;
    double elapsed_ = 0;
    double startX_ = 0; // alpha, or x scale, at the start
    double startY_ = 0; // y scale at the start
    double applied_ = 0; // share of a move or rotation already applied
    std::vector<std::unique_ptr<RunningAction>> parts_; // a sequence's or repeat's current part; every part of a group
    std::vector<bool> partEnded_;
    size_t index_ = 0; // a sequence's current part
    int repeats_ = 0; // a repeat's completed runs
};
