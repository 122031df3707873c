#pragma once

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QWidget>

// One text of the manual, wrapped to the width it is given and always shown
// whole (height for width). A rich text goes through the manual's mark-up,
// its inline symbols drawn at the text's size and colour; a plain text is
// shown as written.
class LearnTextView : public QWidget {
    Q_OBJECT
public:
    struct Style {
        QFont font;
        QColor color;
        double lineSpacing = 0; // extra points between lines
        Qt::Alignment alignment = Qt::AlignLeft;
    };

    enum class Markup { rich, plain };

    LearnTextView(const QString& text, Markup markup, Style style, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // What is drawn, without mark-up or symbols.
    QString plainText() const { return document_.toPlainText(); }
    const QTextDocument& document() const { return document_; }
    // The inline symbols' names in order.
    const QStringList& symbols() const { return symbols_; }
    // From the top of the view to the first line's baseline.
    double firstBaseline() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void addSymbolImages();

    QString text_;
    Markup markup_;
    Style style_;
    QStringList symbols_;
    mutable QTextDocument document_;
    double symbolRatio_ = 0;
};
