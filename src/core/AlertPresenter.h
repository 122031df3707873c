#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A modal question or notice for the user. Every text is plain text: it may carry
// a file name, so it is never read as markup.
struct Alert {
    enum class Style { warning, informational };
    // What the alert is about: one about the open document is taken down when
    // that document goes (another is opened, or a new one made).
    enum class About { application, document };

    // A check box under the texts, such as "Don't show this message again".
    struct CheckBox {
        QString title;
        bool isChecked = false; // as the alert appears

        bool operator==(const CheckBox&) const = default;
    };

    // Spelled out so that the many alerts without a check box can leave it off.
    Alert(Style style_ = Style::warning, QString message_ = {}, QString informativeText_ = {},
        QStringList buttons_ = {}, std::optional<CheckBox> checkBox_ = std::nullopt)
        : style(style_)
        , message(std::move(message_))
        , informativeText(std::move(informativeText_))
        , buttons(std::move(buttons_))
        , checkBox(std::move(checkBox_))
    {
    }

    Style style;
    QString message;
    QString informativeText;
    // Button titles, the first one the default; empty for a single "OK". A
    // button titled "Cancel" also answers the Escape key.
    QStringList buttons;
    std::optional<CheckBox> checkBox;
    // The button that Escape and closing the alert choose, when it is not
    // titled "Cancel"; without one, an alert of several buttons waits for a button.
    std::optional<int> escapeButton;
    About about = About::application;

    bool operator==(const Alert&) const = default;
};

// How an alert was closed.
struct AlertAnswer {
    // The chosen button's index (0 is the first), or −1 when it was dismissed
    // without one.
    int button = -1;
    // The check box's state as the alert closed; false when it had none.
    bool isChecked = false;

    bool operator==(const AlertAnswer&) const = default;
};

// Shows alerts on behalf of code that may not use widgets. The application
// installs one that runs message boxes (with the theme's fonts); tests install a
// recorder. Main thread only.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Runs the alert modally.
    virtual AlertAnswer runModal(const Alert& alert) = 0;
    // Takes down the alerts about `about`, shown or waiting to be shown; each
    // answers as dismissed without a button. Nothing by default.
    virtual void dismiss(Alert::About about) { (void)about; }

    // The installed presenter, or none.
    static AlertPresenter* installed();
    // Installs `presenter` (none removes it). The caller keeps it alive while it
    // is installed.
    static void install(AlertPresenter* presenter);
};

// Runs the alert through the installed presenter; no answer (−1, the check box
// as it started) without one, so that nothing is ever confirmed that nobody was
// asked.
AlertAnswer presentAlert(const Alert& alert);
// The chosen button of presentAlert.
int runAlert(const Alert& alert);
// Takes down the alerts about `about` through the installed presenter.
void dismissAlerts(Alert::About about);
