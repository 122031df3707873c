#pragma once

#include "core/CancelToken.h"

#include <QObject>
#include <QUuid>

#include <chrono>

// How far the one Evolve or Preview run of a window has come, whether it is a
// preview and whether the user asked to stop it. Main thread only: render
// threads never touch it, their progress reaches it through main-thread tasks.
// The fraction, active, preview and cancelling flags are published (their
// signals fire only on a real change).
class EvolveProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(double fraction READ fraction NOTIFY fractionChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isPreview READ isPreview WRITE setIsPreview NOTIFY isPreviewChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY isCancellingChanged)
public:
    // How long a successful finish keeps the full bar on screen.
    static constexpr std::chrono::milliseconds defaultFinishHold { 500 };

    explicit EvolveProgress(QObject* parent = nullptr);
    // Tests pass a shorter hold.
    EvolveProgress(std::chrono::milliseconds finishHold, QObject* parent);

    double fraction() const { return fraction_; }
    bool isActive() const { return isActive_; }
    bool isPreview() const { return isPreview_; }
    bool isCancelling() const { return isCancelling_; }
    int64_t totalSteps() const { return totalSteps_; }
    int64_t doneSteps() const { return doneSteps_; }
    QUuid runID() const { return runID_; }
    // The current run's token, to hand to its render work.
    CancelTokenPtr token() const { return token_; }

    // Set by the caller before start: false for an Evolve, true for a preview.
    void setIsPreview(bool isPreview);

    // Begins a run of `steps` steps (at least 1) with a new run identifier and
    // a new cancel token.
    void start(int64_t steps);
    // Moves on by `steps` while active; never past the total.
    void advance(int64_t steps);
    // Asks the running work to stop at its next check.
    void cancel();
    // Ends the run: at once when it was cancelled; otherwise the bar shows full
    // for the finish hold and then goes away, unless another run started.
    void finish(bool cancelled);
    // The current token's flag.
    bool isCancelled() const { return token_->isCancelled(); }

signals:
    void fractionChanged(double fraction);
    void isActiveChanged(bool isActive);
    void isPreviewChanged(bool isPreview);
    void isCancellingChanged(bool isCancelling);

private:
    void setFraction(double fraction);
    void setIsActive(bool isActive);
    void setIsCancelling(bool isCancelling);

    std::chrono::milliseconds finishHold_ = defaultFinishHold;
    double fraction_ = 0;
    bool isActive_ = false;
    bool isPreview_ = false;
    CancelTokenPtr token_ = std::make_shared<CancelToken>();
    bool isCancelling_ = false;
    int64_t totalSteps_ = 1;
    int64_t doneSteps_ = 0;
    QUuid runID_ = QUuid::createUuid();
};
