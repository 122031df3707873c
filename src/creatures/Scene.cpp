#include "creatures/Scene.h"

Scene::Scene()
    : SceneNode(Kind::scene)
{
}

void Scene::setSize(QSizeF size)
{
    if (size == size_)
        return;
    const QSizeF oldSize = size_;
    size_ = size;
    didChangeSize(oldSize);
}

void Scene::step()
{
    update(time());
    runActions();
    ++stepCount_;
}

QTransform Scene::viewTransform() const
{
    return QTransform(1, 0, 0, -1, 0, size_.height());
}

void Scene::update(double) { }

void Scene::mouseDown(QPointF, int) { }

void Scene::didMoveToView(SceneView&) { }

void Scene::didChangeSize(QSizeF) { }

void Scene::runActions()
{
    // Strong references for the pass: a node that an action removes stays
    // alive until the pass is over, and is skipped from then on.
    ++actionPass_;
    activeNodes_.clear();
    collectActiveNodes(*this);
    if (hasActions())
        stepActions(stepSeconds, *this);
    for (const std::shared_ptr<SceneNode>& node : activeNodes_) {
        if (node->scene() == this)
            node->stepActions(stepSeconds, *this);
    }
    activeNodes_.clear();
}

// Tree order, parent before children, earlier siblings first; subtrees
// without actions are passed over without a look inside.
void Scene::collectActiveNodes(const SceneNode& node)
{
    for (const std::shared_ptr<SceneNode>& child : node.children()) {
        if (child->activeInSubtree_ == 0)
            continue;
        if (child->hasActions())
            activeNodes_.push_back(child);
        if (child->activeInSubtree_ > (child->actions_.empty() ? 0 : 1))
            collectActiveNodes(*child);
    }
}
