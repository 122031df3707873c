#pragma once

#include "core/AlertPresenter.h"

#include <memory>

class QMessageBox;
class QWidget;

// Runs alerts as message boxes in the theme's fonts, each owned by the main
// window (by none before it shows), whichever window is in front. The first
// button is the default and stands at the trailing end, the others follow it
// towards the leading end; Escape (and closing the box) presses the alert's
// escape button, else the button titled "Cancel" (or the only button). Every
// text shows as plain text: a file or plug-in name holding markup is shown as
// it is, never as formatting or a link. A box never outgrows its screen: an
// informative text taller than half of it scrolls in a field of that height,
// whole and selectable. Main thread only.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // The object name of the field that a tall informative text scrolls in.
    static constexpr const char* scrollingTextName = "alertScrollingText";

    AlertAnswer runModal(const Alert& alert) override;

    // The message box of `alert`, built and given the theme's fonts, not yet
    // shown; sized for the screen of `parent`, else the primary one. Its
    // buttons carry their index in the alert (see answerOf).
    static std::unique_ptr<QMessageBox> makeMessageBox(const Alert& alert, QWidget* parent = nullptr);
    // How `box`, made by makeMessageBox, was closed.
    static AlertAnswer answerOf(const QMessageBox& box);
};
