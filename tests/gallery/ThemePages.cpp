// Gallery pages of the interface kit: fonts, palette, buttons, check boxes, fit
// text, symbols and an alert.

#include "app/services/MessageBoxAlertPresenter.h"
#include "app/theme/ThemeColors.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "core/PreferenceStore.h"
#include "gallery/GalleryPage.h"
#include "ui/theme/FitTextLabel.h"
#include "ui/theme/SlotCheckbox.h"
#include "ui/theme/SymbolIcon.h"
#include "ui/theme/ThemeButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

namespace ThemePages {

// Colours only the WindowText role, the one a QLabel draws its text with, and leaves the rest of
// the palette as it was.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color = ThemePalette::text)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// One row per pair of weight and size: the font's key on the left, a sample line set in that font
// on the right. The family name in the first row spans both columns.
std::unique_ptr<QWidget> makeFontsPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    int row = 0;
    page.grid->addWidget(galleryCaption(QStringLiteral("family: %1").arg(themeFontFamily())), row++, 0, 1, 2);
    for (const ThemeFontWeight weight : allThemeFontWeights) {
        for (const double size : { 12.0, 13.0, 14.0, 16.0, 18.0, 22.0 }) {
            page.grid->addWidget(galleryCaption(ThemeFonts::fontKey(weight, size)), row, 0);
            // The row advances only here, after both cells are placed, so the key and its sample
            // stay side by side.
            page.grid->addWidget(
                textLabel(QStringLiteral("Evolve the sound · Export Column 0123456789"), themeFont(weight, size)),
                row++, 1);
        }
    }
    return std::move(page.page);
}

// A colour swatch with its name and value.
class Swatch : public QWidget {
public:
    // The fixed size matches the coordinates in paintEvent(), which are written for 220 by 28
    // pixels; change them together.
    Swatch(QString name, QColor color)
        : name_(std::move(name))
        , color_(color)
    {
        setFixedSize(220, 28);
        setFont(themeFont(ThemeFontWeight::everyday, 12));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ThemePalette::line, 1));
        painter.setBrush(color_);
        // The half-pixel offset centres the one-pixel outline on whole pixels, so it stays sharp.
        // From 0.5 to 27.5 it takes exactly the 28 rows of the widget.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 40, 27), 4, 4);
        painter.setPen(ThemePalette::text);
        // The text starts at 50, clear of the box that ends at 40.5, and its 170 pixels reach the
        // right edge at 220. HexRgb leaves out the alpha, so a translucent colour reads like its
        // opaque one.
        painter.drawText(QRectF(50, 0, 170, 28), Qt::AlignVCenter,
            name_ + QStringLiteral("  ") + color_.name(QColor::HexRgb).toUpper());
    }

private:
    QString name_;
    QColor color_;
};

// Fixed colours fill the first two columns, eight to a column; the colours taken from the context
// stand in the third.
std::unique_ptr<QWidget> makePalettePage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    const std::pair<const char*, QColor> fixed[] = {
        { "window", ThemePalette::window },
        { "panel", ThemePalette::panel },
        { "control", ThemePalette::control },
        { "controlRaised", ThemePalette::controlRaised },
        { "line", ThemePalette::line },
        { "well", ThemePalette::well },
        { "text", ThemePalette::text },
        { "secondaryText", ThemePalette::secondaryText },
        { "blue", ThemePalette::blue },
        { "orange", ThemePalette::orange },
        { "green", ThemePalette::green },
        { "group", ThemePalette::group },
        { "white30", ThemePalette::white30 },
        { "white62", ThemePalette::white62 },
        { "white75", ThemePalette::white75 },
        { "black", ThemePalette::black },
    };
    int index = 0;
    for (const auto& [name, color] : fixed) {
        // Fills downwards, then to the right: index 10, green, lands in row 2 of column 1. Sixteen
        // entries fill columns 0 and 1 exactly; a seventeenth would land in row 0 of column 2, on
        // top of the accent swatch.
        page.grid->addWidget(new Swatch(QString::fromLatin1(name), color), index % 8, index / 8);
        ++index;
    }
    // Read once while the page is built; the swatches keep these values and do not follow a later
    // change.
    const std::pair<const char*, QColor> chosen[] = {
        { "accent", context.colors.accent() },
        { "modulation", context.colors.modulation() },
        { "evolve", context.colors.evolve() },
        { "displayed modulation", context.colors.displayedModulation() },
    };
    int row = 0;
    for (const auto& [name, color] : chosen)
        page.grid->addWidget(new Swatch(QString::fromLatin1(name), color), row++, 2);
    return std::move(page.page);
}

// A grid of styles by states. Row 0 and column 0 hold the captions, which is why the buttons start
// at row 1 and column 1.
std::unique_ptr<QWidget> makeButtonsPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    // The order matters: the loop below picks each button's state by its index in this list.
    const QStringList states { QStringLiteral("idle"), QStringLiteral("pressed"), QStringLiteral("disabled"),
        QStringLiteral("in a disabled box") };
    for (int column = 0; column < states.size(); ++column)
        page.grid->addWidget(galleryCaption(states[column]), 0, column + 1);
    const std::pair<const char*, ThemeButtonStyle> styles[] = {
        { "normal", { ThemeButtonStyle::Kind::normal, ThemePalette::blue } },
        { "prominent blue", { ThemeButtonStyle::Kind::prominent, ThemePalette::blue } },
        { "prominent green", { ThemeButtonStyle::Kind::prominent, ThemePalette::green } },
    };
    int row = 1;
    for (const auto& [name, style] : styles) {
        page.grid->addWidget(galleryCaption(QString::fromLatin1(name)), row, 0);
        for (int column = 0; column < states.size(); ++column) {
            auto* button = new ThemeButton(QStringLiteral("Export Column"), style);
            // setDown() gives the pressed look without a click, so no clicked signal is sent.
            if (column == 1)
                button->setDown(true);
            if (column == 2)
                button->setEnabled(false);
            // Here the button itself is never disabled; it becomes so through its parent. This
            // shows whether the style follows the effective state and not just a direct
            // setEnabled() call.
            if (column == 3) {
                auto* box = new QWidget;
                auto* layout = new QHBoxLayout(box);
                // Without margins the boxed button lines up with the others in its row.
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(button);
                box->setEnabled(false);
                page.grid->addWidget(box, row, column + 1);
            } else {
                page.grid->addWidget(button, row, column + 1);
            }
        }
        ++row;
    }
    return std::move(page.page);
}

// The boxes in the default blue, then in a modulation colour of their own.
std::unique_ptr<QWidget> makeCheckboxesPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    // Its own colours, the modulation colour shown: owned by the page.
    auto* store = new PreferenceStore;
    // Hangs the store on the page widget, so both last until the page is deleted. Returning the
    // page moves only the pointer, not the widget, so this parent stays valid.
    store->setParent(page.page.get());
    auto* orange = new ThemeColors(*store, ThemeColors::defaultPaletteFile(), store);
    // Set on this object and not on context.colors, which the first row of boxes uses.
    orange->setUsesDefaultBlue(false);

    const QStringList states { QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("on, disabled"),
        QStringLiteral("off, disabled"), QStringLiteral("no label") };
    for (int column = 0; column < states.size(); ++column)
        page.grid->addWidget(galleryCaption(states[column]), 0, column + 1);
    // Pointers, because the two themes are existing objects that the boxes must refer to, not
    // copies.
    const std::pair<const char*, const ThemeColors*> themes[] = {
        { "default blue", &context.colors },
        { "modulation colour", orange },
    };
    int row = 1;
    for (const auto& [name, colors] : themes) {
        page.grid->addWidget(galleryCaption(QString::fromLatin1(name)), row, 0);
        for (int column = 0; column < states.size(); ++column) {
            // Column 4 passes an empty label to show the box alone.
            auto* box = new SlotCheckbox(*colors, column == 4 ? QString() : QStringLiteral("Enabled"));
            box->setFont(themeFont(ThemeFontWeight::everyday, 13));
            // Together with the next line this yields the captions above: columns 0, 2 and 4 are
            // checked, 2 and 3 disabled, so column 3 is the one both off and disabled.
            box->setChecked(column == 0 || column == 2 || column == 4);
            box->setEnabled(column != 2 && column != 3);
            page.grid->addWidget(box, row, column + 1);
        }
        ++row;
    }
    return std::move(page.page);
}

// Shows how titles are cut as room runs out: each row repeats one title at six shrinking widths,
// first on buttons, then on a bare label.
std::unique_ptr<QWidget> makeFitTextPage(GalleryContext&)
{
    GalleryGrid page = makeGalleryGrid();
    // The loops below count to a literal 6, so a width added or removed here needs them changed
    // too.
    const int widths[] = { 160, 110, 80, 56, 36, 22 };
    for (int column = 0; column < 6; ++column)
        page.grid->addWidget(galleryCaption(QStringLiteral("%1 px").arg(widths[column])), 0, column + 1);
    // The flag goes to setTitleFits() and marks the title that may disappear altogether; its
    // caption says so.
    const std::pair<QString, bool> titles[] = {
        { QStringLiteral("Export Column"), false },
        { QStringLiteral("Generation 12"), false },
        { QStringLiteral("Chorus"), false },
        { QStringLiteral("LFO 1"), false },
        { QStringLiteral("Add Plugin"), true },
        // Letters with combining accents: each stays whole when cut.
        { QStringLiteral("E\u0301cho Filtre\u0301"), false },
    };
    int row = 1;
    for (const auto& [title, allowsEmpty] : titles) {
        page.grid->addWidget(galleryCaption(allowsEmpty ? title + QStringLiteral(" (may vanish)") : title), row, 0);
        for (int column = 0; column < 6; ++column) {
            auto* button = new ThemeButton(title);
            button->setTitleFits(allowsEmpty);
            // A fixed width stops the grid from stretching the button to its column, which can be
            // wider because of the caption. The left alignment then lines the buttons up under
            // each other.
            button->setFixedWidth(widths[column]);
            page.grid->addWidget(button, row, column + 1, Qt::AlignLeft);
        }
        ++row;
    }
    // The bare label, in a frame of each width.
    page.grid->addWidget(galleryCaption(QStringLiteral("label")), row, 0);
    // Uses the row left free by the loop above, row 7 after six titles.
    for (int column = 0; column < 6; ++column) {
        auto* label = new FitTextLabel(QStringLiteral("Generation 12"));
        label->setFixedWidth(widths[column]);
        // Fills the label with its Window colour. Without it nothing would show where the label
        // ends, and so how well the text uses its width.
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, ThemePalette::control);
        palette.setColor(QPalette::WindowText, ThemePalette::text);
        label->setPalette(palette);
        page.grid->addWidget(label, row, column + 1, Qt::AlignLeft);
    }
    return std::move(page.page);
}

// One row per symbol name, with twelve pictures: four sizes in each of three colours.
std::unique_ptr<QWidget> makeSymbolsPage(GalleryContext& context)
{
    GalleryGrid page = makeGalleryGrid();
    const int sizes[] = { 11, 16, 24, 48 };
    const QColor colors[] = { ThemePalette::text, ThemePalette::secondaryText, context.colors.displayedModulation() };
    int row = 0;
    for (const QString& name : symbolNames()) {
        page.grid->addWidget(galleryCaption(name), row, 0);
        // Starts again for every symbol and runs on through both loops: sizes vary fastest, so
        // column 5 is the second colour at 11 pixels.
        int column = 1;
        for (const QColor& color : colors) {
            for (const int size : sizes) {
                auto* label = new QLabel;
                // Asks for the pixmap in the size the icon was made for.
                label->setPixmap(symbolIcon(name, size, color).pixmap(size, size));
                page.grid->addWidget(label, row, column++, Qt::AlignCenter);
            }
        }
        ++row;
    }
    return std::move(page.page);
}

// Returns the message box itself as the page, without a grid and without running it, so nothing
// waits for an answer. The texts carry markup on purpose: the picture should show the tags as
// plain characters.
std::unique_ptr<QWidget> makeAlertPage(GalleryContext&)
{
    const Alert alert { Alert::Style::warning, QStringLiteral("Remove \u201C<b>Chorus</b>\u201D from the chain?"),
        QStringLiteral("Its settings are lost. A name with markup such as <a href=\"https://example.org\">link</a> "
                       "shows as it is."),
        { QStringLiteral("Remove"), QStringLiteral("Cancel") },
        Alert::CheckBox { QStringLiteral("Don't show this message again"), false } };
    return MessageBoxAlertPresenter::makeMessageBox(alert);
}

// Each name becomes the name of a PNG file, so it must differ from that of every other page, or
// one picture would overwrite the other.
const bool fontsRegistered = registerGalleryPage(QStringLiteral("theme-fonts"), &makeFontsPage);
const bool paletteRegistered = registerGalleryPage(QStringLiteral("theme-palette"), &makePalettePage);
const bool buttonsRegistered = registerGalleryPage(QStringLiteral("theme-buttons"), &makeButtonsPage);
const bool checkboxesRegistered = registerGalleryPage(QStringLiteral("theme-checkboxes"), &makeCheckboxesPage);
const bool fitTextRegistered = registerGalleryPage(QStringLiteral("theme-fittext"), &makeFitTextPage);
const bool symbolsRegistered = registerGalleryPage(QStringLiteral("theme-symbols"), &makeSymbolsPage);
const bool alertRegistered = registerGalleryPage(QStringLiteral("theme-alert"), &makeAlertPage);

} // namespace ThemePages
