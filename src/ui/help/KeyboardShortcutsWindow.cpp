/*
 * Turns the sections of ShortcutList into a scrolling page of two-column lines, once, when the
 * window is constructed. makeContent() walks the sections and makes a title and one line per item;
 * breakableKeys() first prepares the key text so that it can wrap within its narrow column. The
 * page is built without a parent and passes to the scroll area, which fills the window.
 */
#include "ui/help/KeyboardShortcutsWindow.h"

#include "app/help/ShortcutList.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>

namespace {

// Both columns use this one size and top alignment, which the shared baseline of a line's two
// labels rests on.
QLabel* makeLabel(const QString& text, ThemeFontWeight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(themeFont(weight, 13));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The keys text with a line break allowed after each "+" of a combination
// wider than the keys column ("Ctrl+Alt+Shift+E"), which would be cut
// otherwise; narrower ones break only between alternatives.
QString breakableKeys(const QString& keys)
{
    // Must be the font the keys label gets in makeContent(); measured in another, a combination
    // could be judged to fit and still be cut.
    const QFontMetrics metrics(themeFont(ThemeFontWeight::medium, 13));
    // Splitting at spaces measures each combination by itself, so "Ctrl+Z Ctrl+Y" is left alone
    // when each half fits in 80 even if both together don't.
    QStringList words = keys.split(QLatin1Char(' '));
    for (QString& word : words) {
        // The zero-width space adds no visible gap and only offers a place to break, so a wide
        // "Ctrl+Alt+Shift+E" may continue on the next line after a "+".
        if (metrics.horizontalAdvance(word) > KeyboardShortcutsWindow::keysWidth)
            word.replace(QLatin1Char('+'), QStringLiteral("+\u200B"));
    }
    return words.join(QLatin1Char(' '));
}

QWidget* makeContent()
{
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(16);
    for (const ShortcutList::Section& section : ShortcutList::sections()) {
        auto* lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(makeLabel(section.title, ThemeFontWeight::emphasis, ThemePalette::secondaryText, content));
        for (const ShortcutList::Item& item : section.items) {
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            QLabel* keys = makeLabel(breakableKeys(item.keys), ThemeFontWeight::medium, ThemePalette::text, content);
            // The fixed width lines up the descriptions in all sections: they start at 20 + 80 +
            // 12 = 112 from the page's left edge.
            keys->setFixedWidth(KeyboardShortcutsWindow::keysWidth);
            // Both labels start at the top with the same size and line height,
            // so their first lines share a baseline.
            line->addWidget(keys, 0, Qt::AlignTop);
            line->addWidget(makeLabel(item.what, ThemeFontWeight::everyday, ThemePalette::text, content), 1, Qt::AlignTop);
            lines->addLayout(line);
        }
        sections->addLayout(lines);
    }
    // Keeps the sections at the top if they are shorter than the viewport.
    sections->addStretch(1);
    return content;
}

} // namespace

// Qt::CustomizeWindowHint turns off the default set of title bar hints, so just the title and
// close button named here are asked for.
KeyboardShortcutsWindow::KeyboardShortcutsWindow(QWidget* parent)
    : QWidget(parent,
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
              | Qt::WindowStaysOnTopHint)
    , scrollArea_(new QScrollArea(this))
{
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setFont(themeFont(ThemeFontWeight::everyday, 13));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    palette.setColor(QPalette::Base, ThemePalette::panel);
    palette.setColor(QPalette::Highlight, ThemePalette::blue);
    setPalette(palette);
    setFixedSize(contentSize);

    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ties the page's width to the viewport, so long descriptions wrap; with the horizontal bar
    // off they would otherwise run out of reach.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setWidget(makeContent());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollArea_);
}
