#pragma once

#include <QObject>

#include <functional>

// The state behind the File menu's export and MIDI items: whether each export
// may be chosen now, and what each item does. The main window writes the flags
// whenever its state changes and installs the actions when it appears; the
// menu only reads them. The two MIDI items have no flag. Published flags, each
// signal emitted only on a real change. Main thread only.
class ExportMenu : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "Export Selected".
    bool canExportSelected() const { return canExportSelected_; }
    void setCanExportSelected(bool can);
    // "Export Column".
    bool canExportColumn() const { return canExportColumn_; }
    void setCanExportColumn(bool can);
    // "Export All".
    bool canExportAll() const { return canExportAll_; }
    void setCanExportAll(bool can);
    // "Export Plugin Preset…".
    bool canExportPreset() const { return canExportPreset_; }
    void setCanExportPreset(bool can);

    // The items' actions; empty until the main window installs them.
    std::function<void()> exportSelected;
    std::function<void()> exportColumn;
    std::function<void()> exportAll;
    std::function<void()> importMIDI;
    std::function<void()> exportMIDI;
    std::function<void()> exportPreset;

signals:
    void canExportSelectedChanged();
    void canExportColumnChanged();
    void canExportAllChanged();
    void canExportPresetChanged();

private:
    bool canExportSelected_ = false;
    bool canExportColumn_ = false;
    bool canExportAll_ = false;
    bool canExportPreset_ = false;
};
