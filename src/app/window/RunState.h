#pragma once

#include <QObject>
#include <QUuid>

// What every area of the window asks before it starts or changes work: an
// Evolve or Preview run is in progress (EvolveSession sets it), a document is
// being read or applied (ProjectBinding sets it), and the latest request for
// something to listen to (a preview, the instrument's note, a browser file),
// whose result plays only while it is still the latest.
//
// Main thread only; each change signal is emitted only on a real change.
class RunState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isEvolving() const { return isEvolving_; }
    void setIsEvolving(bool evolving);
    bool isApplyingDocument() const { return isApplyingDocument_; }
    void setIsApplyingDocument(bool applying);
    // A pending request holding another token is stale.
    const QUuid& noteRenderToken() const { return noteRenderToken_; }
    void setNoteRenderToken(const QUuid& token);

signals:
    void isEvolvingChanged();
    void isApplyingDocumentChanged();
    void noteRenderTokenChanged();

private:
    bool isEvolving_ = false;
    bool isApplyingDocument_ = false;
    QUuid noteRenderToken_ = QUuid::createUuid();
};
