#pragma once

#include "midi/MIDISequence.h"
#include "ui/theme/DropTarget.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class MIDIFilePreview;
class QAbstractButton;
class QDropEvent;
class QScrollArea;
class ThemeColors;

// The rounded box through which an instrument slot takes a MIDI file. Empty,
// it invites a drop, and a click opens the open panel; loaded, it previews the
// sequence in a small piano roll above a one-line summary and a remove button,
// and a click on the box does nothing; it takes dropped files on both faces.
// It reads and changes nothing itself: its owner gives it the sequence and
// acts on its two signals. Main thread only; the colours must outlive it.
class MIDIFileView : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 8;
    static constexpr double cornerRadius = 12;
    static constexpr double borderWidth = 2;
    // Where the Parameters panel is short, the box gives up height down to
    // the least of each face: the prompt's symbol beside its line; a lower
    // preview.
    static constexpr double emptyFaceHeight = 96;
    static constexpr double leastEmptyFaceHeight = 26;
    static constexpr double previewAreaHeight = 110;
    static constexpr double leastPreviewAreaHeight = 56;
    static constexpr double symbolSize = 26;

    explicit MIDIFileView(const ThemeColors& colors, QWidget* parent = nullptr);

    // The slot's sequence (none: the empty face) and whether it was made or
    // changed in the MIDI editor, which words the remove button's help.
    void setSequence(std::optional<MIDISequence> sequence, bool isEdited);
    bool hasSequence() const { return hasSequence_; }
    // As high as the face wants; its least is the minimum height.
    QSize sizeHint() const override;
    // True while a drag offering a local file hovers over the box.
    bool isTargeted() const { return dropTarget_->isTargeted(); }

    // The loaded face's parts, for tests and pictures.
    QScrollArea* previewArea() const { return previewArea_; }
    MIDIFilePreview* preview() const { return preview_; }
    QAbstractButton* removeButton() const { return removeButton_; }
    // The whole summary; the row shows it shortened in the middle when narrow.
    const QString& summary() const { return summary_; }

signals:
    // A file dropped or chosen in the open panel. A drop reports it once the
    // drop event has returned, so whatever the owner asks the user never runs
    // inside the drop while the dragging application waits.
    void fileChosen(const QUrl& file);
    void clearRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void chooseFile();
    void takeDrop(QDropEvent& event);

    bool hasSequence_ = false;
    QString summary_;
    DropTarget* dropTarget_;
    MIDIFilePreview* preview_;
    QScrollArea* previewArea_;
    QWidget* summaryRow_;
    QWidget* summaryLabel_;
    QAbstractButton* removeButton_;
};
