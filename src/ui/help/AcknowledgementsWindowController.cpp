#include "ui/help/AcknowledgementsWindowController.h"

#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "ui/help/AcknowledgementsView.h"

#include <QCoreApplication>
#include <QPointer>

AcknowledgementsWindowController::AcknowledgementsWindowController(QString folder, QObject* parent)
    : QObject(parent)
    , folder_(folder.isEmpty() ? AcknowledgementsView::defaultFolder() : std::move(folder))
{
    // Windows go before the application object does.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { window_.reset(); });
}

AcknowledgementsWindowController::~AcknowledgementsWindowController()
{
    // The shared controller goes with the application object, after it has
    // torn down the widget system; a window deleted then takes the process
    // down, so it is left to the process's end.
    if (QCoreApplication::closingDown())
        (void)window_.release();
}

AcknowledgementsWindowController& AcknowledgementsWindowController::shared()
{
    static QPointer<AcknowledgementsWindowController> instance;
    if (!instance)
        instance = new AcknowledgementsWindowController({}, QCoreApplication::instance());
    return *instance;
}

void AcknowledgementsWindowController::show()
{
    if (!window_) {
        window_ = std::make_unique<AcknowledgementsView>(folder_);
        AcknowledgementsView& window = *window_;
        window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
        window.setWindowTitle(QStringLiteral("Acknowledgements"));
        window.setFont(themeFont(ThemeFontWeight::everyday, 13));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Highlight, ThemePalette::blue);
        window.setPalette(palette);
        window.setMinimumSize(minimumContentSize);
        window.resize(contentSize);
    }
    placement_.place(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
