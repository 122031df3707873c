#pragma once

#include "ui/theme/AreaCard.h"

#include <QString>

#include <optional>

class LoadingSpinner;

// The sign that a document is being opened: a card over the area it is given
// (the window's columns) with a spinner, "Opening “<name>”…" and, while a
// Quit waits for the open, a second line saying so. Shown while it is given a
// document's name, centred in the area, above where a run's progress card
// sits; it takes no input. Main thread only.
class OpeningDocumentCard : public AreaCard {
    Q_OBJECT
public:
    explicit OpeningDocumentCard(QWidget* area);
    ~OpeningDocumentCard() override;

    // "Opening “<name>”…".
    static QString title(const QString& documentName);
    static QString leaveWaitingLine() { return QStringLiteral("Quit waits until opening is done."); }

    // The document being opened (none hides the card), and whether a Quit waits.
    void setOpening(std::optional<QString> documentName, bool leaveWaiting);

    QString shownTitle() const;
    bool showsLeaveWaiting() const { return documentName_ && leaveWaiting_; }

    QSize sizeHint() const override;

protected:
    QRect placement(QSize area) const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    LoadingSpinner* spinner_;
    std::optional<QString> documentName_;
    bool leaveWaiting_ = false;
};
