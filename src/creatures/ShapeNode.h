#pragma once

#include "creatures/SceneNode.h"

#include <QColor>
#include <QPainterPath>

// A vector path in the node's own coordinates (points, y up), filled and
// stroked with its width, cap and join; a transparent colour leaves that part
// out. Main thread only.
class ShapeNode : public SceneNode {
public:
    ShapeNode();
    explicit ShapeNode(QPainterPath path);

    const QPainterPath& path() const { return path_; }
    void setPath(QPainterPath path) { path_ = std::move(path); }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(QColor color) { fillColor_ = color; }
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(QColor color) { strokeColor_ = color; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    Qt::PenCapStyle lineCap() const { return lineCap_; }
    void setLineCap(Qt::PenCapStyle cap) { lineCap_ = cap; }
    Qt::PenJoinStyle lineJoin() const { return lineJoin_; }
    void setLineJoin(Qt::PenJoinStyle join) { lineJoin_ = join; }
    BlendMode blendMode() const { return blendMode_; }
    void setBlendMode(BlendMode mode) { blendMode_ = mode; }

private:
    QPainterPath path_;
    QColor fillColor_ = Qt::transparent;
    QColor strokeColor_ = Qt::white;
    double lineWidth_ = 1;
    Qt::PenCapStyle lineCap_ = Qt::FlatCap;
    Qt::PenJoinStyle lineJoin_ = Qt::MiterJoin;
    BlendMode blendMode_ = BlendMode::normal;
};
