#pragma once

#include "engine/EvolveProgress.h"
#include "engine/EvolveRequest.h"
#include "engine/SoundItem.h"
#include "engine/WatchedVariation.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A finished generation on its way into the window.
struct EvolvedGeneration {
    std::vector<SoundItem> sounds; // parent by parent, variation by variation; numbered
    int targetColumn = 0; // index of the column the renders belong in
    // The renders the next generation continues from; none for the run's last.
    std::optional<std::set<QUuid>> continuedFrom;
};

// What a run reports once it has ended, besides the generations it handed over.
struct GenerationRunOutcome {
    // The failure lines of the run's chain renders, each once, in the order they
    // first came (they went to standard output as they came).
    std::vector<std::string> failureLines;
};

// Carries out one Evolve: renders the variations of each generation (the input,
// the chain, post-processing) side by side on the render pool, turns each result
// into a numbered render with its DNA, in the order parent by parent, variation
// by variation, and hands each finished generation to the window through its
// hooks. It never touches the window's columns itself. Main thread: the hooks
// are called there, each parent's DNA is written into the slots there before its
// variations start, and the progress is only changed there.
struct GenerationRunner {
    struct Hooks {
        // The window's columns of renders as they are now, column 0 first.
        std::function<std::vector<std::vector<SoundItem>>()> columns;
        // False once a result would no longer fit the window (its source changed).
        std::function<bool()> isStillValid;
        // Puts a finished generation into the window.
        std::function<void(EvolvedGeneration)> apply;
    };

    QPointer<EvolveProgress> progress;
    Hooks hooks;
    // See WatchedVariation::defaultStoppedAnsweringAfter.
    std::chrono::milliseconds stoppedAnsweringAfter = WatchedVariation::defaultStoppedAnsweringAfter;

    // Returns when the run has ended, for any reason, with the progress finished
    // and what went wrong on the way, and none of its renders still running but
    // those given up. A cancelled run drops the generation being made and keeps
    // those handed over; its renders stop at their next block, and one whose
    // call into a plug-in has not returned stoppedAnsweringAfter after the call
    // began is given up (see variationOutcome). The runner is copied into the
    // task, so it need not outlive it.
    QCoro::Task<GenerationRunOutcome> run(EvolveRequest request) const;
};

// Gives the renders made from one parent their numbers: [column + 1, the parent's
// row in column c (left out when it is not shown), place in the target column].
// The place continues after what column c + 1 of `columns` already holds and
// after the `already` renders of this generation from earlier parents.
std::vector<SoundItem> numberGeneration(std::vector<SoundItem> renders, const SoundItem& parent, int c, int already,
    const std::vector<std::vector<SoundItem>>& columns);
