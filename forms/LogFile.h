#pragma once
// Putting the data log on disk. A regular file (or a new one) is written beside the target
// and renamed over it, so a failed save leaves the old file whole; a symbolic link is followed
// and its target replaced that way. Anything else that already exists (a pipe, a device) is
// written in place, never replaced, and without waiting on a pipe nobody reads.

#include <sys/types.h>
#include <QIODevice>
#include <QString>
#include <chrono>
#include <cstddef>
#include <functional>

namespace Forms {

// The system's write(2); tests put a failing one in its place.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

struct LogFileOptions {
    WriteCall write;  // empty: the system's
    // How long a pipe or device may take no data before the save gives up on it.
    std::chrono::milliseconds stallLimit{5000};
};

struct LogFileResult {
    bool saved = false;
    QString reason;  // why not, when not saved
};

// Writes the file at `path` with `content`, which writes to the device it is given and says
// whether all went well.
LogFileResult WriteLogFile(const QString& path, const std::function<bool(QIODevice&)>& content,
                           const LogFileOptions& options = {});

}  // namespace Forms
