#pragma once

#include "core/AlertPresenter.h"

#include <memory>
#include <vector>

class QMessageBox;
class QObject;
class QWidget;

// Runs alerts as message boxes in the theme's fonts. The first button is the
// default and stands at the trailing end, the others follow it towards the
// leading end; Escape (and closing the box) presses the alert's escape button,
// else the button titled "Cancel" (or the only button). Every text shows as
// plain text: a file or plug-in name holding markup is shown as it is, never
// as formatting or a link. A box never outgrows its screen: an informative
// text taller than half of it scrolls in a field of that height, whole and
// selectable.
//
// A box belongs to the window that asked, the active one (see askingWindow).
// One box at a time: a question asked while a box is up waits until no box is
// up, then shows; a notice (one button, no check box) asked meanwhile answers
// at once as unseen (-1) and shows once no box is up and its caller has gone
// on, in the order notices came, over its window while that is up, else over
// the main window, and not at all once neither is (the application has left).
// Main thread only.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // The object name of the field that a tall informative text scrolls in.
    static constexpr const char* scrollingTextName = "alertScrollingText";

    MessageBoxAlertPresenter();
    ~MessageBoxAlertPresenter() override;
    MessageBoxAlertPresenter(const MessageBoxAlertPresenter&) = delete;
    MessageBoxAlertPresenter& operator=(const MessageBoxAlertPresenter&) = delete;

    AlertAnswer runModal(const Alert& alert) override;
    // Closes the boxes about `about` (each answers -1) and drops the alerts
    // about it that wait.
    void dismiss(Alert::About about) override;

    // The message box of `alert`, built and given the theme's fonts, not yet
    // shown; sized for the screen of `parent`, else the primary one. Its
    // buttons carry their index in the alert (see answerOf).
    static std::unique_ptr<QMessageBox> makeMessageBox(const Alert& alert, QWidget* parent = nullptr);
    // How `box`, made by makeMessageBox, was closed.
    static AlertAnswer answerOf(const QMessageBox& box);
    // The window an alert asked now belongs to: the active window (for a
    // question asked while a box is up, the box's own window). The main window
    // stands in for a window that can close by itself under the alert (one
    // the user cannot close, such as a scan's progress; a tool window, such as
    // a plug-in's editor) and for none; none before the main window shows.
    static QWidget* askingWindow();

private:
    struct Shown;
    struct Waiting;
    struct Notice;

    AlertAnswer show(const Alert& alert, QWidget* owner);
    bool isBoxUp() const;
    // Waits in the event loop until no box is up. False when the alert was
    // dismissed meanwhile, or the application ended the wait (it quits).
    bool waitForTurn(const Alert& alert);
    void boxClosed();
    void showNoticesSoon();
    void showNextNotice();

    std::vector<std::shared_ptr<Shown>> shown_;
    std::vector<Waiting*> waiting_;
    std::vector<Notice> notices_;
    // The context of the notices' timer: it goes with the presenter.
    std::unique_ptr<QObject> timers_;
    bool isNoticeScheduled_ = false;
};
