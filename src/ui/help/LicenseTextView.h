#pragma once

#include <QTextOption>
#include <QWidget>

#include <array>
#include <climits>
#include <memory>
#include <vector>

class QTextLayout;

// A licence text at its full height for the width it is given, read only,
// wrapping at word boundaries or anywhere a long word or address would not
// fit, so that only the page around it scrolls (wheel turns pass on to it).
// Selectable with the mouse (press and drag, shift-click, double-click for a
// word) and the keyboard (shift with the arrows, Home and End), copied with
// the Copy key or the context menu.
//
// Each paragraph is shaped once into a QTextLayout kept for the life of the
// view. A new width only breaks the shaped glyphs into lines again to give the
// height and each paragraph's place, and painting lays out and draws only the
// paragraphs in the painted rectangle: some 120 kB of text stand on the
// Acknowledgements page, and a window dragged wider must not lay it all out
// at every step. Main thread only.
class LicenseTextView final : public QWidget {
    Q_OBJECT
public:
    explicit LicenseTextView(const QString& text, QWidget* parent = nullptr);
    ~LicenseTextView() override;

    // The text as shown: its line ends, CR LF or LF, as plain line breaks.
    const QString& text() const { return text_; }
    const QTextOption& textOption() const { return option_; }

    QString selectedText() const;
    void selectAll();
    // The selection to the clipboard; nothing while none is made.
    void copy() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return { 0, 0 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The lines at one width: the height and where each paragraph starts.
    struct Measure {
        int key = INT_MIN; // lineKey(); INT_MIN is none
        int height = 0;
        std::vector<qreal> tops; // per paragraph
    };

    // Shapes the paragraphs in the view's font at first need after a change.
    void shapeParagraphs() const;
    // What decides the lines at `width`: the number of characters a line
    // holds when every character is as wide as every other, else the width.
    int lineKey(int width) const;
    const Measure& measure(int width) const;
    // Breaks `paragraph` into lines at `width`, placed one under the other.
    void layOutParagraph(size_t paragraph, int width) const;
    // The paragraph at `y` (clamped to the text) and the character position
    // nearest `at` in the whole text.
    size_t paragraphAt(qreal y) const;
    int positionAt(QPointF at) const;
    int paragraphStart(size_t paragraph) const { return starts_[paragraph]; }
    // Moves the cursor for a key; false when the key moves nothing here.
    bool moveCursor(QKeyEvent* event);
    void setSelection(int anchor, int cursor);
    void offerSelection() const; // to the window system's selection, where it has one

    QString text_;
    QTextOption option_;
    mutable std::vector<std::unique_ptr<QTextLayout>> paragraphs_; // none until shaped
    mutable std::vector<int> starts_; // each paragraph's first character in text_
    mutable int advance64_ = 0; // a character's width in 1/64 pixel when all are alike, else 0
    mutable std::array<Measure, 4> measures_;
    mutable size_t nextMeasure_ = 0;
    mutable std::vector<int> laidOutWidth_; // per paragraph; -1 when not laid out for drawing

    int anchor_ = 0;
    int cursor_ = 0;
    bool selecting_ = false; // a press of the left button goes on
};
