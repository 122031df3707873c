#pragma once

#include "chain/ModuleStore.h"
#include "ui/chain/LoopBracket.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

// The chain list's loop brackets, drawn on a transparent layer that lets
// every click through. Brackets are kept in the list content's coordinates
// (those of the row frames); the layer shows the content from its scroll
// offset down. Main thread only.
class LoopLines : public QWidget {
    Q_OBJECT
public:
    explicit LoopLines(QWidget* parent = nullptr);

    // `loops` and the keys of `lanes` are positions in the displayed order;
    // `rowFrames` holds each displayed row's frame, none while it has none.
    void setLoops(std::vector<ModuleStore::LoopEntry> loops, std::map<int, int> lanes,
        std::vector<std::optional<QRectF>> rowFrames);

    void setBrackets(std::vector<LoopBracket> brackets);
    const std::vector<LoopBracket>& brackets() const { return brackets_; }

    // The content's y shown at the layer's top.
    void setScrollOffset(int offset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LoopBracket> brackets_;
    int scrollOffset_ = 0;
};
