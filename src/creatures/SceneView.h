#pragma once

#include "creatures/FrameClock.h"
#include "creatures/SceneRenderer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class Scene;

// A transparent widget presenting a scene: whatever lies behind it shows
// through, the scene's size follows the widget's, and a frame clock steps the
// scene at 60 steps per second while the view is shown, one paint per tick
// that ran a step. It presents the scene (Scene::didMoveToView) each time it
// is shown with a positive size, and stops stepping while hidden; a new
// presentation starts the clock afresh rather than catching up.
//
// Ticks come from a precise single-shot timer aimed at the next step's due
// time; they are not tied to the display's refresh.
//
// A press of the left button goes to the scene (Scene::mouseDown) in scene
// coordinates with its place in a run of clicks, which the view counts on the
// clock's time source: a press within the desktop's double-click interval
// and distance of the one before continues the run. Main thread only.
class SceneView : public QWidget {
    Q_OBJECT
public:
    // `now` is the clock's time source; by default an elapsed timer.
    explicit SceneView(QWidget* parent = nullptr, FrameClock::TimeSource now = {});
    ~SceneView() override;

    const std::shared_ptr<Scene>& scene() const { return scene_; }
    void setScene(std::shared_ptr<Scene> scene);
    void setRenderer(std::unique_ptr<SceneRenderer> renderer);

    // Whether the scene is being presented: shown with a positive size.
    bool isPresenting() const { return presenting_; }

    // Whether the view's own timer ticks (on by default). Tests turn it off
    // and call tick() themselves, with a scripted time source.
    bool isAnimating() const { return animating_; }
    void setAnimating(bool animating);

    // Runs the steps due and asks for a paint when any ran; the view's timer
    // calls it.
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void presentIfReady();
    void stopPresenting();
    void scheduleTick();

    std::shared_ptr<Scene> scene_;
    std::unique_ptr<SceneRenderer> renderer_;
    QElapsedTimer elapsed_;
    FrameClock::TimeSource now_;
    FrameClock clock_;
    QTimer timer_;
    bool presenting_ = false;
    bool animating_ = true;

    struct Press {
        double time = 0;
        QPointF at;
        int clickCount = 0;
    };
    std::optional<Press> lastPress_;
};
