#pragma once

#include <QString>
#include <QStringList>

// A modal question or notice for the user. Every text is plain text: it may carry
// a file name, so it is never read as markup.
struct Alert {
    enum class Style { warning, informational };

    Style style = Style::warning;
    QString message;
    QString informativeText;
    // Button titles, the first one the default; empty for a single default button.
    QStringList buttons;

    bool operator==(const Alert&) const = default;
};

// Shows alerts on behalf of code that may not use widgets. The application
// installs one that runs message boxes (with the theme's fonts); tests install a
// recorder. Main thread only.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Runs the alert modally. The index of the chosen button (0 is the first), or
    // −1 when it was dismissed without one.
    virtual int runModal(const Alert& alert) = 0;

    // The installed presenter, or none.
    static AlertPresenter* installed();
    // Installs `presenter` (none removes it). The caller keeps it alive while it
    // is installed.
    static void install(AlertPresenter* presenter);
};

// Runs the alert through the installed presenter; −1 (no answer) without one, so
// that nothing is ever confirmed that nobody was asked.
int runAlert(const Alert& alert);
