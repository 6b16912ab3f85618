#pragma once
// A window's picture saved as PNG through the log's writer, so a pipe or a device chosen for it
// is written in place, not replaced.

#include <QImage>
#include <QString>

#include "qtcore/LogFile.h"

namespace Forms {

// The reason of a failed save is the system's, or the image writer's where it failed itself.
LogFileResult WritePictureFile(const QString& path, const QImage& image);

}  // namespace Forms
