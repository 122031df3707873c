#pragma once

#include <QObject>

#include <functional>

// The state behind the Evolve menu: whether each item may be chosen now, and
// what choosing it does. The main window writes the flags whenever its state
// changes and installs the actions when it appears; the menu only reads them.
// Published flags, each signal emitted only on a real change. Main thread only.
class EvolveMenu : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "Evolve Source".
    bool canEvolve() const { return canEvolve_; }
    void setCanEvolve(bool can);
    // "Evolve Creature".
    bool canEvolveCreature() const { return canEvolveCreature_; }
    void setCanEvolveCreature(bool can);
    // "Clear Columns".
    bool canReset() const { return canReset_; }
    void setCanReset(bool can);
    // "Restore Starting Point".
    bool canRestoreStartingPoint() const { return canRestoreStartingPoint_; }
    void setCanRestoreStartingPoint(bool can);
    // "Evolve Preview" and its variant without iterations and loops.
    bool canPreview() const { return canPreview_; }
    void setCanPreview(bool can);
    // "Evolve Creature Preview" and its variant without iterations and loops.
    bool canPreviewCreature() const { return canPreviewCreature_; }
    void setCanPreviewCreature(bool can);

    // The items' actions; empty until the main window installs them.
    std::function<void(bool fromSelectedRender, bool withoutLoops)> preview;
    std::function<void()> evolve;
    std::function<void()> evolveCreature;
    std::function<void()> reset;
    std::function<void()> restoreStartingPoint;

signals:
    void canEvolveChanged();
    void canEvolveCreatureChanged();
    void canResetChanged();
    void canRestoreStartingPointChanged();
    void canPreviewChanged();
    void canPreviewCreatureChanged();

private:
    bool canEvolve_ = false;
    bool canEvolveCreature_ = false;
    bool canReset_ = false;
    bool canRestoreStartingPoint_ = false;
    bool canPreview_ = false;
    bool canPreviewCreature_ = false;
};
