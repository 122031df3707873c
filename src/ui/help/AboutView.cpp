/*
 * Lays out a fixed-size column: a header with icon, name, version and credit links, then an area
 * that holds one tree view at a time. The constructor builds the header from the stored
 * environment, settles the clock and ends in regrow(), which reads that clock and puts in the
 * first tree. Later a click on the tree comes back through its tapped signal to regrow(), which
 * swaps in a fresh view.
 */
#include "ui/help/AboutView.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>

namespace {

// The plain format keeps characters such as "<" in an application name literal, where QLabel's
// default would look for markup. The label has no parent yet; the layout that receives it takes
// ownership.
QLabel* makeText(const QString& text, const QColor& colour)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A centred row of texts and links with no space between them, all in `font`.
QWidget* makeLine(const QFont& font, const QList<QWidget*>& parts)
{
    auto* line = new QWidget;
    // The parts set no font of their own, so they take this one from their parent once the row
    // adopts them.
    line->setFont(font);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* part : parts)
        row->addWidget(part);
    return line;
}

QBoxLayout* makeGroup(QVBoxLayout& header, int spaceAbove)
{
    header.addSpacing(spaceAbove);
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    header.addLayout(group);
    return group;
}

} // namespace

// makeHeader() runs in the initialiser list and reads environment_, so environment_ must stay
// declared ahead of header_ in the class.
AboutView::AboutView(Environment environment, QWidget* parent)
    : QWidget(parent)
    , environment_(std::move(environment))
    , header_(makeHeader())
{
    // This has to come before regrow() below, which calls the clock at once; calling an empty
    // std::function throws.
    if (!environment_.now)
        environment_.now = steadySeconds;
    setFixedSize(contentSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    treeArea_ = new QVBoxLayout;
    treeArea_->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the tree area all the height the header leaves of the fixed 700.
    column->addLayout(treeArea_, 1);
    regrow();
}

QWidget* AboutView::makeHeader()
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 30, 0, 14);
    column->setSpacing(5);
    column->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel;
    icon->setFixedSize(112, 112);
    icon->setScaledContents(true);
    // Without an application icon the label stays blank but still takes up its 112-point square,
    // so the lines below don't move. With one, the pixmap is asked for at screen density: at a
    // ratio of 2 that is 224 pixels a side.
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull())
        icon->setPixmap(appIcon.pixmap(QSize(112, 112), devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    QLabel* name = makeText(appName(), ThemePalette::text);
    name->setFont(themeFont(ThemeFontWeight::emphasis, 22));
    column->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* version = makeText(QStringLiteral("Version ") + appVersion(), ThemePalette::secondaryText);
    version->setFont(themeFont(ThemeFontWeight::everyday, 12));
    column->addWidget(version, 0, Qt::AlignHCenter);

    // An empty opener is passed on as it is, and each link then falls back to its own default.
    const AboutLink::Opener& opener = environment_.openURL;
    const QFont credits = themeFont(ThemeFontWeight::everyday, 13);
    QBoxLayout* first = makeGroup(*column, 18);
    first->addWidget(makeLine(credits,
                         { makeText(QStringLiteral("Made with "), ThemePalette::text),
                             new AboutLink(QStringLiteral("Qt"), QStringLiteral("https://www.qt.io"), opener),
                             makeText(QStringLiteral(" and other free software"), ThemePalette::text) }),
        0, Qt::AlignHCenter);
    first->addWidget(makeLine(credits,
                         { new AboutLink(QStringLiteral("GNU General Public License 3.0 or later"),
                             QStringLiteral("https://www.gnu.org/licenses/gpl-3.0.html"), opener) }),
        0, Qt::AlignHCenter);

    QBoxLayout* second = makeGroup(*column, 20);
    second->addWidget(makeLine(themeFont(ThemeFontWeight::everyday, 15),
                          { makeText(QStringLiteral("Set in "), ThemePalette::text),
                              new AboutLink(QStringLiteral("Figtree"),
                                  QStringLiteral("https://github.com/erikdkennedy/figtree"), opener) }),
        0, Qt::AlignHCenter);
    second->addWidget(makeLine(themeFont(ThemeFontWeight::everyday, 12),
                          { makeText(QStringLiteral("Plug-ins hosted through the "), ThemePalette::secondaryText),
                              new AboutLink(QStringLiteral("VST 3 SDK"),
                                  QStringLiteral("https://github.com/steinbergmedia/vst3sdk"), opener) }),
        0, Qt::AlignHCenter);
    return header;
}

QString AboutView::appName()
{
    // An unset display name reads as the application name.
    if (const QString display = QGuiApplication::applicationDisplayName(); !display.isEmpty())
        return display;
    if (const QString name = QCoreApplication::applicationName(); !name.isEmpty())
        return name;
    // The file name keeps its extension, so "/opt/x/app.bin" would read "app.bin".
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString AboutView::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

void AboutView::regrow()
{
    // The same clock gives the start time and drives the growth, so a test clock controls both.
    auto* grown = new TreeFractalView(TreeFractal(treeMinLength), environment_.now(), environment_.now, this);
    connect(grown, &TreeFractalView::tapped, this, &AboutView::regrow);
    if (treeView_) {
        // The old view may be the one whose click got us here.
        treeArea_->replaceWidget(treeView_, grown);
        // deleteLater() waits for the event loop, so the old view is hidden now to keep it from
        // showing beside the new one until then. Deleting it directly could destroy the object
        // whose signal is still being delivered.
        treeView_->hide();
        treeView_->deleteLater();
    } else {
        treeArea_->addWidget(grown);
    }
    treeView_ = grown;
    // A child made under a parent already on screen starts out hidden. During construction this is
    // skipped, and the first tree appears together with the window.
    if (isVisible())
        grown->show();
}

QList<AboutLink*> AboutView::links() const
{
    // The search is recursive because the links sit inside the line widgets, not directly under
    // the header.
    return header_->findChildren<AboutLink*>();
}
