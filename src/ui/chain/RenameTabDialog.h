#pragma once

#include <QDialog>

class PluginPickerModel;
class QLineEdit;
class QPushButton;

// The small dialog over the plug-in picker in which a favourite list gets a new
// name: a field bound to the model's rename text, which never holds more than
// the name limit of characters as the user sees them (typed or pasted text is
// cut the same way), the limit stated under it, and "OK" and "Cancel". OK
// renames; Cancel, Escape or closing the dialog leave the name as it was.
// Opened window-modally over the picker while the model is renaming.
// Main thread only.
class RenameTabDialog : public QDialog {
    Q_OBJECT
public:
    RenameTabDialog(PluginPickerModel& model, QWidget* parent);

    static QString message();

    QLineEdit* nameField() const { return nameField_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void showModelText();

    PluginPickerModel& model_;
    QLineEdit* nameField_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};
