/*
 * Keeps a tree of nodes and runs the actions attached to them. Parents own their children while
 * children point back with a raw pointer, so each attach or detach updates the back pointer, the
 * subtree's cached root scene and the ancestors' active counts together. Actions enter through
 * run(), are advanced by stepActions() and leave by finishing or by cancel(), which only empties
 * the entry; eraseCancelled() drops empty entries once no step is in progress.
 */
#include "creatures/SceneNode.h"

#include "creatures/RunningAction.h"
#include "creatures/Scene.h"

#include <algorithm>

uint64_t SceneNode::actionPass_ = 0;

SceneNode::SceneNode() = default;

SceneNode::SceneNode(Kind kind)
    : kind_(kind)
{
}

SceneNode::~SceneNode()
{
    // A child held elsewhere outlives this node, so its raw parent pointer and cached scene must
    // stop naming this tree.
    for (const std::shared_ptr<SceneNode>& child : children_) {
        child->parent_ = nullptr;
        child->setRootScene(child->sceneAsRoot());
    }
}

void SceneNode::addChild(std::shared_ptr<SceneNode> child)
{
    if (!child || child.get() == this)
        return;
    // Detaching first takes the child's active count off its old ancestors; the by-value pointer
    // keeps it alive meanwhile.
    child->removeFromParent();
    child->parent_ = this;
    child->setRootScene(scene());
    addToActiveCounts(child->activeInSubtree_);
    children_.push_back(std::move(child));
}

void SceneNode::removeFromParent()
{
    if (!parent_)
        return;
    std::vector<std::shared_ptr<SceneNode>>& siblings = parent_->children_;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
        [this](const std::shared_ptr<SceneNode>& sibling) { return sibling.get() == this; });
    SceneNode* const parent = parent_;
    parent_ = nullptr;
    setRootScene(sceneAsRoot());
    // parent_ is already null here, so the walk up starts from the saved parent and takes off the
    // whole subtree's count.
    parent->addToActiveCounts(-activeInSubtree_);
    if (found == siblings.end())
        return;
    // The parent may hold the last reference: this node may go when `self` does.
    const std::shared_ptr<SceneNode> self = std::move(*found);
    siblings.erase(found);
}

void SceneNode::removeAllChildren()
{
    // Moving the list out keeps the children alive until the end, and their counts are summed for
    // a single walk: children with 2, 0 and 1 lower this node and every ancestor by 3.
    std::vector<std::shared_ptr<SceneNode>> children = std::move(children_);
    children_.clear();
    int leaving = 0;
    for (const std::shared_ptr<SceneNode>& child : children) {
        child->parent_ = nullptr;
        child->setRootScene(child->sceneAsRoot());
        leaving += child->activeInSubtree_;
    }
    addToActiveCounts(-leaving);
}

std::shared_ptr<SceneNode> SceneNode::childNamed(const QString& name) const
{
    for (const std::shared_ptr<SceneNode>& child : children_) {
        if (child->name_ == name)
            return child;
    }
    return nullptr;
}

Scene* SceneNode::scene() const
{
    if (parent_)
        return rootScene_;
    return kind_ == Kind::scene ? static_cast<Scene*>(const_cast<SceneNode*>(this)) : nullptr;
}

Scene* SceneNode::sceneAsRoot()
{
    return kind_ == Kind::scene ? static_cast<Scene*>(this) : nullptr;
}

void SceneNode::setRootScene(Scene* scene)
{
    rootScene_ = scene;
    for (const std::shared_ptr<SceneNode>& child : children_)
        child->setRootScene(scene);
}

void SceneNode::run(std::shared_ptr<const SceneAction> action, const QString& key)
{
    if (!action)
        return;
    if (!key.isEmpty())
        removeAction(key);
    const bool hadActions = !actions_.empty();
    // Stamped with the current pass: an action run during pass 7 is skipped for the rest of it and
    // starts in pass 8.
    actions_.push_back({ key, std::make_shared<RunningAction>(std::move(action)), actionPass_ });
    actionsChanged(hadActions);
}

bool SceneNode::hasActions() const
{
    return std::any_of(actions_.begin(), actions_.end(), [](const RunningEntry& entry) { return entry.action != nullptr; });
}

bool SceneNode::hasAction(const QString& key) const
{
    return std::any_of(actions_.begin(), actions_.end(),
        [&key](const RunningEntry& entry) { return entry.action && entry.key == key; });
}

void SceneNode::removeAction(const QString& key)
{
    // An empty key matches every action that was run without one.
    for (RunningEntry& entry : actions_) {
        if (entry.key == key)
            cancel(entry);
    }
    eraseCancelled();
}

void SceneNode::removeAllActions()
{
    for (RunningEntry& entry : actions_)
        cancel(entry);
    eraseCancelled();
}

void SceneNode::eraseCancelled()
{
    if (steppingActions_)
        return;
    const bool hadActions = !actions_.empty();
    std::erase_if(actions_, [](const RunningEntry& entry) { return !entry.action; });
    actionsChanged(hadActions);
}

void SceneNode::actionsChanged(bool hadActions)
{
    const bool hasEntries = !actions_.empty();
    // A node counts once however many entries it holds: going from 0 to 1 adds 1, from 1 to 2 adds
    // nothing.
    if (hasEntries != hadActions)
        addToActiveCounts(hasEntries ? 1 : -1);
}

void SceneNode::addToActiveCounts(int delta)
{
    if (delta == 0)
        return;
    for (SceneNode* node = this; node; node = node->parent_)
        node->activeInSubtree_ += delta;
}

void SceneNode::cancel(RunningEntry& entry)
{
    // While the actions step, the entry stays (empty) so that indices hold;
    // the run itself lives on in the stepping loop until its call returns.
    entry.action.reset();
}

void SceneNode::stepActions(double seconds, const Scene& scene)
{
    steppingActions_ = true;
    // Actions may add actions (the list grows) or cancel them (entries stay, empty, until the end).
    for (size_t i = 0; i < actions_.size(); ++i) {
        // A copy, not a reference: advance() may grow actions_ and so move its entries, or cancel
        // this one, and the run must outlive its own call.
        const std::shared_ptr<RunningAction> action = actions_[i].action;
        if (!action || actions_[i].pass == actionPass_)
            continue;
        const double step = actions_[i].started ? seconds : 0.0;
        actions_[i].started = true;
        if (action->advance(*this, step) >= 0 && actions_[i].action == action)
            actions_[i].action.reset();
        if (this->scene() != &scene)
            break;
    }
    // The flag must be down first, or eraseCancelled() would return at once and leave the finished
    // entries in place.
    steppingActions_ = false;
    eraseCancelled();
}
