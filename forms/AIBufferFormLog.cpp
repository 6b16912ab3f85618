// Save Data: the block, the list and the parameters to a text log the operator names.
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <vector>

#include "component/MessageText.h"
#include "export/BlockRecorder.h"
#include "export/Sidecar.h"
#include "forms/AIBufferForm.h"
#include "gui/SaveFileDialog.h"
#include "qtcore/DataLog.h"
#include "qtcore/LogFile.h"
#include "qtcore/SaveNames.h"

namespace Forms {

namespace {
const QString kLogPattern = QStringLiteral("*.log");
const QString kLogSuffix = QStringLiteral("log");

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
    return AskSavePath({QStringLiteral("Save Data"), kLogPattern, kLogSuffix,
                        SuggestedFileName(QStringLiteral("data"), std::chrono::system_clock::now(),
                                          ChannelList, kLogSuffix)});
}

QString AIBufferForm::RecordingsOwnFile(const QString& path, const QString& suffix) const {
    if (!Recording()) {
        return {};
    }
    // Replacing a file the recording writes would lose what it holds while the recording went
    // on into the replaced file; an export also writes the settings file beside its CSV.
    std::vector<QString> written{path};
    if (suffix == QStringLiteral("csv")) {
        written.push_back(QString::fromStdString(DataExport::SidecarPath(path.toStdString())));
    }
    for (const QString& file : written) {
        for (const std::string& recorded : {recorder_->CsvPath(), recorder_->SidecarFile()}) {
            if (SameFile(file, QString::fromStdString(recorded))) {
                return QString::fromStdString(VnsrLib::QuotedPathForMessage(recorded)) +
                       QStringLiteral(
                           " belongs to the recording in progress. Nothing was "
                           "saved: choose another file, or stop the recording first.");
            }
        }
    }
    return {};
}

std::optional<QString> AIBufferForm::AskSavePath(const SaveQuestion& question) {
    SaveFileDialog& dialog = ctx_.CommonDialog1;
    dialog.FileName = question.pattern;
    dialog.Filter = question.pattern;
    dialog.Title = question.title;
    dialog.InitDir = DialogStartFolder();
    dialog.SuggestedName = question.suggestedName;
    dialog.DefaultExt = question.suffix;
    const QString suffix = question.suffix;
    dialog.Refuse = [this, suffix](const QString& path) { return RecordingsOwnFile(path, suffix); };
    dialog.ShowSave();
    dialog.Refuse = nullptr;
    // The name is still the pattern when the operator cancelled.
    if (dialog.FileName == question.pattern) {
        return std::nullopt;
    }
    const QString path = ChosenSavePath(dialog.FileName, question.suffix);
    // The dialog refuses these before it closes; an answer from elsewhere is checked here.
    const QString refusal = RecordingsOwnFile(path, question.suffix);
    if (!refusal.isEmpty()) {
        ctx_.Host.ShowMessage(refusal.toStdString());
        return std::nullopt;
    }
    return path;
}

void AIBufferForm::RememberSaveFolder(const QString& path) {
    KeepSaveFolder(QFileInfo(path).absolutePath());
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
