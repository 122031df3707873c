/*
 * Shows a scene in a widget, steps it from a timer and passes mouse presses on to it. Showing,
 * resizing and setting a scene all lead to presentIfReady(), which begins a presentation once
 * there is a visible view with a positive size and a scene. From then on tick() runs the due
 * steps, requests a paint if any ran and arms the timer for the next one, until stopPresenting()
 * ends the chain.
 */
#include "creatures/SceneView.h"

#include "creatures/PainterSceneRenderer.h"
#include "creatures/Scene.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

// now_ is declared before clock_, so the time source exists when the clock is built from it; the
// default source reads elapsed_ in seconds.
SceneView::SceneView(QWidget* parent, FrameClock::TimeSource now)
    : QWidget(parent)
    , renderer_(std::make_unique<PainterSceneRenderer>())
    , now_(now ? std::move(now) : FrameClock::TimeSource([this] { return static_cast<double>(elapsed_.nsecsElapsed()) * 1e-9; }))
    , clock_(now_)
{
    elapsed_.start();
    // Transparent: the widgets behind it paint first and show through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &SceneView::tick);
}

SceneView::~SceneView()
{
    // The scene is shared and may have moved to another view, whose pointer must be left alone.
    if (scene_ && scene_->view_ == this)
        scene_->view_ = nullptr;
}

void SceneView::setScene(std::shared_ptr<Scene> scene)
{
    if (scene == scene_)
        return;
    // Ending the old presentation first lets presentIfReady() pass its presenting_ check, so the
    // new scene gets its own didMoveToView().
    stopPresenting();
    if (scene_ && scene_->view_ == this)
        scene_->view_ = nullptr;
    scene_ = std::move(scene);
    presentIfReady();
    update();
}

void SceneView::setRenderer(std::unique_ptr<SceneRenderer> renderer)
{
    if (!renderer)
        return;
    renderer_ = std::move(renderer);
    update();
}

void SceneView::setAnimating(bool animating)
{
    if (animating == animating_)
        return;
    animating_ = animating;
    if (!animating_)
        timer_.stop();
    else if (presenting_)
        scheduleTick();
}

void SceneView::tick()
{
    if (!presenting_ || !scene_)
        return;
    if (clock_.tick(*scene_) > 0)
        update();
    scheduleTick();
}

void SceneView::paintEvent(QPaintEvent*)
{
    if (!scene_)
        return;
    QPainter painter(this);
    renderer_->render(*scene_, painter);
}

void SceneView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    presentIfReady();
}

void SceneView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopPresenting();
}

void SceneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (presenting_ && scene_)
        scene_->setSize(size());
    presentIfReady();
}

void SceneView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !scene_) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const double time = now_();
    const QPointF at = event->position();
    const QStyleHints* const hints = QGuiApplication::styleHints();
    const QPointF moved = at - (lastPress_ ? lastPress_->at : at);
    // Each press is compared with the one just before, not with the first of the run: at a 400 ms
    // interval, presses on one spot at 1.0, 1.3 and 1.6 s count 1, 2, 3, and one at 2.5 s starts
    // again at 1.
    const bool continues = lastPress_ && time - lastPress_->time <= hints->mouseDoubleClickInterval() / 1000.0
        && std::hypot(moved.x(), moved.y()) <= hints->mouseDoubleClickDistance();
    lastPress_ = Press { time, at, continues ? lastPress_->clickCount + 1 : 1 };
    // The scene may replace itself or the view's scene: hold it for the call.
    const std::shared_ptr<Scene> scene = scene_;
    scene->mouseDown(scene->viewTransform().inverted().map(at), lastPress_->clickCount);
}

// Qt turns a quick second press into a double click; here it is a press like
// any other, counted by the view's own clock.
void SceneView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void SceneView::presentIfReady()
{
    if (presenting_ || !scene_ || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Set before didMoveToView(), so that a show or resize arriving during that call does not
    // present the same scene twice.
    presenting_ = true;
    scene_->view_ = this;
    scene_->setSize(size());
    // Hold the scene: didMoveToView may hand the view another one.
    const std::shared_ptr<Scene> scene = scene_;
    scene->didMoveToView(*this);
    clock_.restart();
    tick();
}

void SceneView::stopPresenting()
{
    presenting_ = false;
    timer_.stop();
}

void SceneView::scheduleTick()
{
    if (!animating_)
        return;
    // Rounded up so the timer does not aim before the step is due: 4.2 ms becomes 5. The lower
    // bound of 1 ms keeps an overdue step from arming a zero timeout.
    const double milliseconds = std::ceil(clock_.secondsUntilNextStep() * 1000);
    timer_.start(static_cast<int>(std::clamp(milliseconds, 1.0, 1000.0)));
}
