#include "ui/main/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Tidewhelk"));
    resize(1280, 800);
}
