#include "forms/SaveFileDialog.h"

#include <QFileDialog>

namespace Forms {

void QtSaveFileDialog::ShowSave() {
    QFileDialog dialog(parent_, Title.isEmpty() ? QStringLiteral("Save Data") : Title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(Filter);
    dialog.setDirectory(InitDir);
    // Added by the dialog itself, so its question before replacing a file asks about the name
    // that will be written.
    dialog.setDefaultSuffix(DefaultExt);
    if (!SuggestedName.isEmpty()) {
        dialog.selectFile(SuggestedName);
    }
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        FileName = dialog.selectedFiles().constFirst();
    }
}

}  // namespace Forms
