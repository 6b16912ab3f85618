#include "forms/PictureFile.h"

#include <QImageWriter>

namespace Forms {

LogFileResult WritePictureFile(const QString& path, const QImage& image) {
    QString imageProblem;
    LogFileResult result = WriteLogFile(path, [&image, &imageProblem](QIODevice& out) {
        QImageWriter writer(&out, "png");
        if (writer.write(image)) {
            return true;
        }
        // A failed write has the system's reason on the device already.
        if (writer.error() != QImageWriter::DeviceError) {
            imageProblem = writer.errorString();
        }
        return false;
    });
    if (!result.saved && !imageProblem.isEmpty()) {
        result.reason = imageProblem;
    }
    return result;
}

}  // namespace Forms
