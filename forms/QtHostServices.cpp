#include "forms/QtHostServices.h"

#include <QApplication>
#include <QMessageBox>

namespace Forms {

void QtHostServices::ShowMessage(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void QtHostServices::EndProgram(int status) {
    throw ProgramExit{status};
}

void QtHostServices::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace Forms
