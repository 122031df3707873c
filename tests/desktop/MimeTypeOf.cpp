// Prints the MIME type Qt's database gives a file name by its extension.

#include <QCoreApplication>
#include <QMimeDatabase>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromLocal8Bit(argv[1]), QMimeDatabase::MatchExtension);
    std::puts(type.name().toUtf8().constData());
    return 0;
}
