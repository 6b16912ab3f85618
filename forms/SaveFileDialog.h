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
    QString InitDir;     // the folder the dialog opens in
    QString DefaultExt;  // added, after a dot, to a chosen name that has no suffix
    QString Title = QStringLiteral("Save Data");
    // Shows the dialog; on acceptance FileName holds the chosen path, on cancel it keeps the
    // value it had before.
    virtual void ShowSave() = 0;
    // The same for a file to read (an existing one). A dialog that only answers, as a test's
    // does, answers both alike.
    virtual void ShowOpen() { ShowSave(); }
};

class QtSaveFileDialog final : public SaveFileDialog {
  public:
    explicit QtSaveFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowSave() override;
    void ShowOpen() override;

  private:
    QWidget* parent_;
};

}  // namespace Forms
