#include <QApplication>

#include "forms/AIBufferForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nulbase"));
    Forms::AIBufferForm form;
    form.show();
    return QApplication::exec();
}
