#pragma once
// Putting the data log (and the scope picture) on disk, through the program's one file writer
// (export/OutputFile.h): a regular file (or a new one) is replaced whole or not at all, a
// symbolic link is followed, and anything else that already exists (a pipe, a device) is
// written in place, never replaced, and without waiting on a pipe nobody reads.

#include <QIODevice>
#include <QString>
#include <functional>

#include "export/OutputFile.h"

namespace Forms {

using LogFileOptions = DataExport::OutputOptions;

struct LogFileResult {
    bool saved = false;
    QString reason;  // why not, when not saved
};

// Writes the file at `path` with `content`, which writes to the device it is given and says
// whether all went well.
LogFileResult WriteLogFile(const QString& path, const std::function<bool(QIODevice&)>& content,
                           const LogFileOptions& options = {});

}  // namespace Forms
