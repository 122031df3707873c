/*
 * Builds shape nodes, either empty or around a given path.
 */
#include "creatures/ShapeNode.h"

ShapeNode::ShapeNode()
    : SceneNode(Kind::shape)
{
}

ShapeNode::ShapeNode(QPainterPath path)
    : ShapeNode()
{
    path_ = std::move(path);
}
