#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class RunningAction;
class Scene;
class SceneAction;

// How a node's pixels meet what lies below: painted over it, or added to it.
enum class BlendMode { normal, additive };

// One node of a scene tree: a position in its parent's coordinates (points,
// y up), a rotation (radians, counter-clockwise), a scale per axis, an alpha
// and a drawing depth. Alpha multiplies and depth adds down the tree; the
// renderer draws every node by its total depth, ties in tree order (parent
// before children, earlier siblings first). A hidden node hides its subtree
// from drawing; its actions still run.
//
// Nodes live in std::shared_ptr: a parent owns its children, and whoever
// needs a node without keeping it alive holds a std::weak_ptr. A node's
// actions belong to it and are stepped only while the node is in a scene, so
// a node removed mid-sequence stops where it is, is no longer drawn, and its
// pending blocks never run. Main thread only.
class SceneNode : public std::enable_shared_from_this<SceneNode> {
public:
    enum class Kind { group, sprite, shape, godRays, scene };

    SceneNode();
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    Kind kind() const { return kind_; }

    QPointF position() const { return position_; }
    void setPosition(QPointF position) { position_ = position; }
    double zRotation() const { return zRotation_; }
    void setZRotation(double radians) { zRotation_ = radians; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }
    void setXScale(double scale) { xScale_ = scale; }
    void setYScale(double scale) { yScale_ = scale; }
    void setScale(double scale) { xScale_ = yScale_ = scale; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    double zPosition() const { return zPosition_; }
    void setZPosition(double z) { zPosition_ = z; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    SceneNode* parent() const { return parent_; }
    const std::vector<std::shared_ptr<SceneNode>>& children() const { return children_; }
    // Appends `child`, taking it from its former parent first.
    void addChild(std::shared_ptr<SceneNode> child);
    void removeFromParent();
    void removeAllChildren();
    // The first direct child with this name, else none.
    std::shared_ptr<SceneNode> childNamed(const QString& name) const;
    // The scene at the root of this node's tree; none while it is detached.
    // Kept on every node as subtrees come and go: the action pass asks it of
    // every node it steps, after every action.
    Scene* scene() const;

    // Starts `action` on this node at its next step (at elapsed time 0); run
    // while the scene steps, that is the step after, on every node alike. A
    // non-empty key replaces the action running under the same key, which
    // stops where it is.
    void run(std::shared_ptr<const SceneAction> action, const QString& key = {});
    bool hasActions() const;
    bool hasAction(const QString& key) const;
    void removeAction(const QString& key);
    void removeAllActions();

protected:
    explicit SceneNode(Kind kind);

private:
    friend class Scene;

    struct RunningEntry {
        QString key;
        std::shared_ptr<RunningAction> action; // none once removed
        uint64_t pass = 0; // the action pass during (or after) which it was run
        bool started = false;
    };

    // One step of every action run before this pass began; `seconds` for
    // those already started, 0 for those starting now. Returns early when an
    // action takes the node out of its scene.
    void stepActions(double seconds, const Scene& scene);
    void cancel(RunningEntry& entry);
    // Drops the entries of cancelled actions, unless they step now.
    void eraseCancelled();
    // Brings activeInSubtree_ of this node and its ancestors up to date after
    // actions_ changed; `hadActions` is whether it held entries before.
    void actionsChanged(bool hadActions);
    void addToActiveCounts(int delta);

    Kind kind_ = Kind::group;
    QPointF position_;
    double zRotation_ = 0;
    double xScale_ = 1;
    double yScale_ = 1;
    double alpha_ = 1;
    double zPosition_ = 0;
    QString name_;
    bool hidden_ = false;

    // Sets rootScene_ on this node and everything below it.
    void setRootScene(Scene* scene);
    // What scene() answers for this node's subtree when it becomes a root.
    Scene* sceneAsRoot();

    SceneNode* parent_ = nullptr;
    Scene* rootScene_ = nullptr; // the scene at the root while parent_ is set
    std::vector<std::shared_ptr<SceneNode>> children_;
    std::vector<RunningEntry> actions_;
    bool steppingActions_ = false;
    // Nodes in this subtree, this one included, whose action list is not
    // empty: kept as actions start and end and as subtrees come and go, so
    // that the action pass walks only into subtrees with something to step.
    int activeInSubtree_ = 0;

    // Counts the action passes of every scene (Scene::runActions); main thread only.
    static uint64_t actionPass_;
};
