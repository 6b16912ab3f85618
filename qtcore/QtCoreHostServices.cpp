/*
 * Leaves a handler by throwing the exit status, and runs pending Qt events without waiting.
 */
#include "qtcore/QtCoreHostServices.h"

#include <QCoreApplication>

namespace Forms {

void QtCoreHostServices::EndProgram(int status) {
    throw ProgramExit{status};
}

void QtCoreHostServices::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace Forms
