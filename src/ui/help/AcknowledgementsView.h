#pragma once

#include <QScrollArea>
#include <QStringList>

#include <vector>

class LicenseTextView;

// The Acknowledgements window's content: one page that scrolls as a whole,
// with the sections "Special Thanks To", "Credits" and "Licenses" on the dark
// background. Each licence entry names the work, one line with its holder and
// licence, and the full texts that go with it, each in a sunken box that grows
// to its text and never scrolls by itself. Only those texts can be selected and
// copied. Main thread only.
class AcknowledgementsView : public QScrollArea {
    Q_OBJECT
public:
    struct LicenseEntry {
        QString name;
        QString line;
        // Names of the texts shown under the line, each read from
        // "Acknowledgements-NAME.txt".
        QStringList resources;
    };

    static const QString missingText;

    // The compiled-in texts.
    static QString defaultFolder() { return QStringLiteral(":/acknowledgements"); }
    static const std::vector<LicenseEntry>& licenseEntries();
    static const QStringList& credits();
    static const QString& specialThanks();

    // Reads the licence texts from `folder`, once, while building.
    explicit AcknowledgementsView(const QString& folder = defaultFolder(), QWidget* parent = nullptr);

    // "Acknowledgements-NAME.txt" from `folder` as strict UTF-8; missingText
    // when the file is absent, unreadable or not valid UTF-8.
    static QString loadLicenseText(const QString& name, const QString& folder = defaultFolder());

    // The boxes' texts in page order, for tests.
    QList<LicenseTextView*> licenseTexts() const;
};
