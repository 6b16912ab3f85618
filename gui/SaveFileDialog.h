#pragma once
// The save-file dialog of the acquisition window, behind an interface so tests can answer it.

#include <QString>
#include <functional>

class QWidget;

namespace Forms {

// What a window's save asks the operator.
struct SaveQuestion {
    QString title;  // the action the dialog is for: "Save Scope Picture", ...
    QString pattern;
    QString suffix;  // without the dot
    QString suggestedName;
};

class SaveFileDialog {
  public:
    virtual ~SaveFileDialog() = default;
    QString FileName;
    QString Filter;
    QString Title = QStringLiteral(
        "Save Data");       // what the save is for: "Save Data", "Export Block as CSV", ...
    QString InitDir;        // the folder the dialog opens in
    QString SuggestedName;  // the name offered in the folder; FileName is left as it is
    QString DefaultExt;     // added, after a dot, to a new name that has no suffix
    // A reason why a chosen path may not be written, empty when it may. Asked before the
    // question about replacing a file, so a refused file is never offered for replacing.
    std::function<QString(const QString& path)> Refuse;
    // Shows the dialog; on acceptance FileName holds the chosen path, on cancel it keeps the
    // value it had before.
    virtual void ShowSave() = 0;
    // The same for a file to read (an existing one). A dialog that only answers, as a test's
    // does, answers both alike.
    virtual void ShowOpen() { ShowSave(); }
};

// The path a typed name stands for: a name that exists (a file, a device, a pipe) as it is,
// a new name without a suffix with ".defaultExt" added; a folder or an empty name unchanged.
QString ChosenSavePath(const QString& typed, const QString& defaultExt);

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
