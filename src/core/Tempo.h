#pragma once

#include <QObject>

// The one project tempo, read by tempo-synced modulation, instrument renders and
// plug-in transports. Main thread only: render work receives its value as a
// number when it is set up.
class Tempo : public QObject {
    Q_OBJECT
    Q_PROPERTY(double bpm READ bpm WRITE setBpm NOTIFY bpmChanged)
public:
    static Tempo& shared();

    double bpm() const { return bpm_; }
    void setBpm(double bpm);

    // Length of a quarter note at this tempo.
    double quarterNoteSeconds() const { return 60.0 / bpm_; }

signals:
    void bpmChanged(double bpm);

private:
    Tempo() = default;
    double bpm_ = 120.0;
};
