/*
 * Tracks one run at a time for observers: start resets the state, advance moves the fraction, and
 * finish ends the run. Cancelling only raises a flag and trips the run's token; the run stays
 * active until finish is called. The setters emit only when a value really changes.
 */
#include "engine/EvolveProgress.h"

#include "core/SetIfChanged.h"

#include <QTimer>

#include <algorithm>

EvolveProgress::EvolveProgress(QObject* parent)
    : QObject(parent)
{
}

EvolveProgress::EvolveProgress(std::chrono::milliseconds finishHold, QObject* parent)
    : QObject(parent)
    , finishHold_(finishHold)
{
}

void EvolveProgress::setIsPreview(bool isPreview)
{
    if (setIfChanged(isPreview_, isPreview))
        emit isPreviewChanged(isPreview_);
}

// Activates last, so listeners to isActiveChanged already see the new token and a zero fraction.
// At least one step is kept because advance divides by the total.
void EvolveProgress::start(int64_t steps)
{
    runID_ = QUuid::createUuid();
    token_ = std::make_shared<CancelToken>();
    setIsCancelling(false);
    totalSteps_ = std::max<int64_t>(steps, 1);
    doneSteps_ = 0;
    setFraction(0);
    setIsActive(true);
}

void EvolveProgress::advance(int64_t steps)
{
    if (steps <= 0 || !isActive_)
        return;
    // Capping the steps before adding keeps a huge count from overflowing: 3 of 10 done plus 50
    // becomes min(10, 3 + 10) = 10.
    doneSteps_ = std::min(totalSteps_, doneSteps_ + std::min(steps, totalSteps_));
    setFraction(static_cast<double>(doneSteps_) / static_cast<double>(totalSteps_));
}

void EvolveProgress::cancel()
{
    if (!isActive_ || isCancelling_)
        return;
    setIsCancelling(true);
    token_->cancel();
}

void EvolveProgress::finish(bool cancelled)
{
    if (!isActive_)
        return;
    if (cancelled) {
        setIsActive(false);
        setIsCancelling(false);
        return;
    }
    setFraction(1.0);
    // QTimer measures on the monotonic clock. Bound to this object, so the
    // reset never runs after the progress is gone.
    const QUuid finishedRun = runID_;
    // A run started during the hold has a new identifier, so the old timer leaves it active.
    QTimer::singleShot(finishHold_, Qt::PreciseTimer, this, [this, finishedRun] {
        if (runID_ == finishedRun)
            setIsActive(false);
    });
}

void EvolveProgress::setFraction(double fraction)
{
    if (setIfChanged(fraction_, fraction))
        emit fractionChanged(fraction_);
}

void EvolveProgress::setIsActive(bool isActive)
{
    if (setIfChanged(isActive_, isActive))
        emit isActiveChanged(isActive_);
}

void EvolveProgress::setIsCancelling(bool isCancelling)
{
    if (setIfChanged(isCancelling_, isCancelling))
        emit isCancellingChanged(isCancelling_);
}
