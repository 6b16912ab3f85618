#include "forms/SaveFileDialog.h"

#include <QFileDialog>

namespace Forms {

void QtSaveFileDialog::ShowSave() {
    QFileDialog dialog(parent_, QStringLiteral("Save Data"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(Filter);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        FileName = dialog.selectedFiles().constFirst();
    }
}

}  // namespace Forms
