// Save Data: the block, the list and the parameters to a text log the operator names.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <vector>

#include "component/MessageText.h"
#include "export/BlockRecorder.h"
#include "export/Sidecar.h"
#include "forms/AIBufferForm.h"
#include "forms/DataLog.h"
#include "forms/LogFile.h"
#include "forms/SaveFileDialog.h"

namespace Forms {

namespace {
const QString kLogPattern = QStringLiteral("*.log");
const QString kLogSuffix = QStringLiteral("log");

// A name without any suffix gets `suffix`, as the dialog itself adds it; a folder or an empty
// name stays as it is.
QString WithSuffix(const QString& path, const QString& suffix) {
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}

// Whether two paths name one file, through symbolic links and relative parts.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo x(a);
    const QFileInfo y(b);
    if (x.exists() && y.exists()) {
        return x.canonicalFilePath() == y.canonicalFilePath();
    }
    return x.absoluteFilePath() == y.absoluteFilePath();
}
}  // namespace

void AIBufferForm::Command6_Click() {
    if (!ConfirmSaveAfterDrop()) {
        return;
    }
    const std::optional<QString> path = AskLogPath();
    if (!path) {
        return;
    }
    SaveLog(*path);
}

std::optional<QString> AIBufferForm::AskLogPath() {
    return AskSavePath(kLogPattern, kLogSuffix);
}

std::optional<QString> AIBufferForm::AskSavePath(const QString& pattern, const QString& suffix) {
    SaveFileDialog& dialog = ctx_.CommonDialog1;
    dialog.FileName = pattern;
    dialog.Filter = pattern;
    // A folder removed since the last save is no place to start.
    dialog.InitDir = !lastSaveFolder_.isEmpty() && QFileInfo(lastSaveFolder_).isDir()
                         ? lastSaveFolder_
                         : QDir::homePath();
    dialog.DefaultExt = suffix;
    dialog.ShowSave();
    // The name is still the pattern when the operator cancelled.
    if (dialog.FileName == pattern) {
        return std::nullopt;
    }
    const QString path = WithSuffix(dialog.FileName, suffix);
    // Replacing a file the recording writes would lose what it holds while the recording went
    // on into the replaced file; an export also writes the settings file beside its CSV.
    if (Recording()) {
        std::vector<QString> written{path};
        if (suffix == QStringLiteral("csv")) {
            written.push_back(QString::fromStdString(DataExport::SidecarPath(path.toStdString())));
        }
        for (const QString& file : written) {
            for (const std::string& recorded : {recorder_->CsvPath(), recorder_->SidecarFile()}) {
                if (SameFile(file, QString::fromStdString(recorded))) {
                    ctx_.Host.ShowMessage(VnsrLib::QuotedPathForMessage(recorded) +
                                          " belongs to the recording in progress. Nothing was "
                                          "saved: choose another file, or stop the recording "
                                          "first.");
                    return std::nullopt;
                }
            }
        }
    }
    return path;
}

void AIBufferForm::RememberSaveFolder(const QString& path) {
    lastSaveFolder_ = QFileInfo(path).absolutePath();
}

void AIBufferForm::SaveLog(const QString& path) {
    DataLogContent content;
    for (int i = 0; i < List1->count(); ++i) {
        content.entries << List1->item(i)->text();
    }
    content.frequency = ctx_.Session.Frequency;
    content.samples = ctx_.Session.Samples;
    content.channelCount = ChannelCount;
    content.sampleCount = SampleCount;
    content.counts = &CountsData;
    content.volts = &VoltsData;

    const LogFileResult result =
        WriteLogFile(path, [&content](QIODevice& out) { return WriteDataLog(out, content); });
    if (!result.saved) {
        ctx_.Host.ShowMessage("The data log could not be saved to " +
                              VnsrLib::QuotedPathForMessage(path.toStdString()) + ": " +
                              result.reason.toStdString() + ".");
        return;
    }
    RememberSaveFolder(path);
    ShowSaved(path);
}

}  // namespace Forms
