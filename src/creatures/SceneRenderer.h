#pragma once

class QPainter;
class Scene;

// Draws a scene tree. The painter's device shows the scene's rectangle in
// view coordinates (points, y down); the renderer flips it once at the root
// (Scene::viewTransform) and draws every visible node by its total depth,
// ties in tree order. Another backend (an OpenGL one) replaces this alone:
// the scene and its nodes do not know how they are drawn. Main thread only.
class SceneRenderer {
public:
    virtual ~SceneRenderer() = default;
    virtual void render(const Scene& scene, QPainter& painter) = 0;
};
