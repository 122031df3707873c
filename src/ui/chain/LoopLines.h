#pragma once

#include "chain/ModuleStore.h"
#include "ui/chain/LoopBracket.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

// The chain list's loop brackets, drawn on a transparent layer that lies
// exactly over the list's padded content (whose coordinates the row frames
// are given in) and lets every click through. Main thread only.
class LoopLines : public QWidget {
    Q_OBJECT
public:
    explicit LoopLines(QWidget* parent = nullptr);

    // `loops` and the keys of `lanes` are positions in the displayed order;
    // `rowFrames` holds each displayed row's frame, none while it has none.
    void setLoops(std::vector<ModuleStore::LoopEntry> loops, std::map<int, int> lanes,
        std::vector<std::optional<QRectF>> rowFrames);

    const std::vector<LoopBracket>& brackets() const { return brackets_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LoopBracket> brackets_;
};
