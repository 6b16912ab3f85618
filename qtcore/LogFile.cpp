#include "qtcore/LogFile.h"

#include <sys/stat.h>
#include <QFile>
#include <cerrno>
#include <string>

namespace Forms {

namespace {

// The two refusals an operator meets when choosing something that is no file, in the log's
// own words; every other failure is the system's reason.
QString ReasonOf(const DataExport::OutputFile& file) {
    if (file.Error() == ENXIO && file.TargetType() == S_IFIFO) {
        return QStringLiteral("No program is reading from this pipe");
    }
    if (file.Error() == ENXIO && file.TargetType() == S_IFSOCK) {
        return QStringLiteral("It is a socket, which cannot take a file");
    }
    return QString::fromStdString(file.Reason());
}

// The log is written to a QIODevice; this one hands every piece to the file at once.
class OutputFileDevice final : public QIODevice {
  public:
    explicit OutputFileDevice(DataExport::OutputFile& file) : file_(file) {}
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (!file_.Write(data, static_cast<std::size_t>(size))) {
            setErrorString(ReasonOf(file_));
            return -1;
        }
        return size;
    }

  private:
    DataExport::OutputFile& file_;
};

}  // namespace

LogFileResult WriteLogFile(const QString& path, const std::function<bool(QIODevice&)>& content,
                           const LogFileOptions& options) {
    DataExport::OutputFile file(options);
    if (!file.OpenReplacing(QFile::encodeName(path).toStdString())) {
        return {false, ReasonOf(file)};
    }
    OutputFileDevice device(file);
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!content(device)) {
        file.Discard();
        return {false, device.errorString()};
    }
    if (!file.Commit()) {
        return {false, ReasonOf(file)};
    }
    return {true, {}};
}

}  // namespace Forms
