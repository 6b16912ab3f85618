#include "gui/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace Forms {

QString ChosenSavePath(const QString& typed, const QString& defaultExt) {
    const QFileInfo info(typed);
    const QString name = info.fileName();
    // exists() follows links; a dangling link is written through like any existing name.
    if (defaultExt.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('.')) ||
        info.exists() || info.isSymLink()) {
        return typed;
    }
    return typed + QLatin1Char('.') + defaultExt;
}

namespace {

// Qt's own dialog adds its default suffix to every name without one, an existing device too,
// and asks about replacing before the program could refuse: both are done here instead.
class SaveDialog final : public QFileDialog {
  public:
    SaveDialog(QWidget* parent, const SaveFileDialog& request)
        : QFileDialog(parent, request.Title), request_(request) {}

    QString Chosen() const { return chosen_; }

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) {
            return;
        }
        if (QFileInfo(files.constFirst()).isDir()) {
            // Qt's dialog opens a folder that was chosen (and "..").
            QFileDialog::accept();
            return;
        }
        const QString path = ChosenSavePath(files.constFirst(), request_.DefaultExt);
        if (request_.Refuse) {
            const QString refusal = request_.Refuse(path);
            if (!refusal.isEmpty()) {
                QMessageBox::warning(this, windowTitle(), refusal);
                return;
            }
        }
        // Only a file is replaced; a device or a pipe is written into where it is.
        const QFileInfo info(path);
        if (info.isFile() &&
            QMessageBox::warning(
                this, windowTitle(),
                tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
        chosen_ = path;
        QDialog::accept();
    }

  private:
    const SaveFileDialog& request_;
    QString chosen_;
};

}  // namespace

void QtSaveFileDialog::ShowSave() {
    SaveDialog dialog(parent_, *this);
    dialog.setObjectName(QStringLiteral("saveFileDialog"));
    // The checks above run only in Qt's own dialog, not in one of the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(Filter);
    dialog.setDirectory(InitDir);
    if (!SuggestedName.isEmpty()) {
        dialog.selectFile(SuggestedName);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.Chosen().isEmpty()) {
        FileName = dialog.Chosen();
    }
}

void QtSaveFileDialog::ShowOpen() {
    QFileDialog dialog(parent_, Title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(Filter);
    dialog.setDirectory(InitDir);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        FileName = dialog.selectedFiles().constFirst();
    }
}

}  // namespace Forms
