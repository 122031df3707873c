#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// The MIDI editor's undo history: steps are actions that, when performed,
// restore an earlier state and register the opposite step themselves. A step
// registered while undoing becomes a redo step; one registered while redoing
// becomes an undo step; any other registration empties the redo history.
// Main thread only.
class UndoManager : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);

    void registerUndo(Action action);
    // Names the step registered last.
    void setActionName(const QString& name);

    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    QString undoActionName() const { return undoSteps_.empty() ? QString() : undoSteps_.back().name; }
    QString redoActionName() const { return redoSteps_.empty() ? QString() : redoSteps_.back().name; }
    int undoCount() const { return static_cast<int>(undoSteps_.size()); }
    int redoCount() const { return static_cast<int>(redoSteps_.size()); }

    // Nothing when there is no step to perform.
    void undo();
    void redo();
    void removeAllActions();

signals:
    // The steps or their names changed.
    void changed();

private:
    struct Step {
        Action action;
        QString name;
    };
    enum class Mode { normal, undoing, redoing };

    void perform(std::vector<Step>& from, Mode mode);

    std::vector<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    Mode mode_ = Mode::normal;
    // The list the last registration went to.
    std::vector<Step>* lastRegistered_ = nullptr;
};
