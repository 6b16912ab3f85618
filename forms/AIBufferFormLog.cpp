// Save Data: the block, the list and the parameters to a text log the operator names.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>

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
    return WithSuffix(dialog.FileName, suffix);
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
        ctx_.Host.ShowMessage("The data log could not be saved to " + path.toStdString() + ": " +
                              result.reason.toStdString() + ".");
        return;
    }
    RememberSaveFolder(path);
    lblStatus->setText(path + QStringLiteral(" is saved."));
}

}  // namespace Forms
