#pragma once
// The save-file dialog of the acquisition window, behind an interface so tests can answer it.

#include <QString>

class QWidget;

namespace Forms {

class SaveFileDialog {
  public:
    virtual ~SaveFileDialog() = default;
    QString FileName;
    QString Filter;
    QString Title;          // what the save is for: "Save Data", "Export Block as CSV", ...
    QString InitDir;        // the folder the dialog opens in
    QString SuggestedName;  // the name offered in the folder; FileName is left as it is
    QString DefaultExt;     // added, after a dot, to a chosen name that has no suffix
    // Shows the dialog; on acceptance FileName holds the chosen path, on cancel it keeps the
    // value it had before.
    virtual void ShowSave() = 0;
};

class QtSaveFileDialog final : public SaveFileDialog {
  public:
    explicit QtSaveFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowSave() override;

  private:
    QWidget* parent_;
};

}  // namespace Forms
