#pragma once

#include <QObject>

#include <functional>

// What the Settings window offers for the creatures: whether a new random start
// creature may be drawn now (only while no column exists), and the action that
// draws it. The main window writes the flag and installs the action. Published
// flag, its signal emitted only on a real change. Main thread only.
class CreatureSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool canRandomize() const { return canRandomize_; }
    void setCanRandomize(bool can);

    // Empty until the main window installs it.
    std::function<void()> randomize;

signals:
    void canRandomizeChanged();

private:
    bool canRandomize_ = false;
};
