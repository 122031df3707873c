/*
 * Edits a name that lives in the picker model and not in the dialog. Each change in the field goes
 * to the model, which may shorten it, and showModelText then puts the shortened text back. The
 * buttons, Return and Escape all end in accepted or rejected, and these two signals commit or
 * cancel the rename in the model. The model is held by reference and must outlive the dialog.
 */
#include "ui/chain/RenameTabDialog.h"

#include "app/chain/PluginPickerModel.h"
#include "app/theme/ThemeFonts.h"
#include "app/theme/ThemePalette.h"
#include "catalogue/FavoritesStore.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int inset = 20;
constexpr int spacing = 10;
constexpr int fieldWidth = 260;

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color)
{
    auto* label = new QLabel(text);
    // Keeps Qt from detecting rich text, so a character such as "<" is shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace

RenameTabDialog::RenameTabDialog(PluginPickerModel& model, QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , nameField_(new QLineEdit)
{
    setWindowTitle(QStringLiteral("Rename tab"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ThemePalette::panel);
    setPalette(colours);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    column->addWidget(plainLabel(QStringLiteral("Rename tab"), themeFont(ThemeFontWeight::emphasis, 13), ThemePalette::text));
    column->addWidget(plainLabel(message(), themeFont(ThemeFontWeight::everyday, 12), ThemePalette::secondaryText));

    nameField_->setPlaceholderText(QStringLiteral("Name"));
    nameField_->setFont(themeFont(ThemeFontWeight::everyday, 13));
    nameField_->setMinimumWidth(fieldWidth);
    column->addWidget(nameField_);

    // Own titles: the standard buttons' texts carry mnemonics.
    auto* buttons = new QDialogButtonBox;
    cancelButton_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    okButton_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    for (QPushButton* button : { cancelButton_, okButton_ }) {
        button->setFont(themeFont(ThemeFontWeight::medium, 13));
        // Return in the field is OK, and only that: no button clicks itself.
        button->setAutoDefault(false);
    }
    connect(nameField_, &QLineEdit::returnPressed, this, &QDialog::accept);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Every way out of the dialog ends the rename; only OK commits it.
    connect(this, &QDialog::accepted, &model_, &PluginPickerModel::commitRename);
    connect(this, &QDialog::rejected, &model_, &PluginPickerModel::cancelRename);

    // The field is filled before textChanged is connected, so the first text is not written back
    // to the model. It is all selected, so typing replaces the old name.
    nameField_->setText(model_.renameText());
    nameField_->selectAll();
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.setRenameText(text);
        // If the limit were 3, typing "abcd" would leave "abc" in the model; the texts differ, so
        // the field is set to "abc". When they match, the field is left alone and the cursor stays
        // where it is.
        if (model_.renameText() != text)
            showModelText();
    });
    // Must follow the building of the layout, as the hint is worked out from the finished
    // contents; the dialog cannot be resized afterwards.
    setFixedSize(sizeHint());
}

QString RenameTabDialog::message()
{
    return QStringLiteral("At most %1 characters.").arg(FavoritesStore::maxNameLength);
}

void RenameTabDialog::showModelText()
{
    // The field shows the name as cut; typing goes on at its end.
    const QSignalBlocker quiet(nameField_);
    // Without the blocker, setText would emit textChanged and run the handler again from within
    // itself.
    nameField_->setText(model_.renameText());
    nameField_->setCursorPosition(static_cast<int>(nameField_->text().size()));
}
