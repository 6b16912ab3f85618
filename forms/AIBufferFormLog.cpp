// Save Data: the block, the list and the parameters to a text log the operator names.
#include <QLabel>
#include <QListWidget>
#include <QSaveFile>

#include "forms/AIBufferForm.h"
#include "forms/DataLog.h"
#include "forms/SaveFileDialog.h"

namespace Forms {

namespace {
const QString kLogPattern = QStringLiteral("*.log");
}

void AIBufferForm::Command6_Click() {
    if (!ConfirmSaveAfterDrop()) {
        return;
    }
    ctx_.CommonDialog1.FileName = kLogPattern;
    ctx_.CommonDialog1.Filter = kLogPattern;
    ctx_.CommonDialog1.ShowSave();
    const QString path = ctx_.CommonDialog1.FileName;
    if (path == kLogPattern) {
        return;
    }
    SaveLog(path);
}

void AIBufferForm::SaveLog(const QString& path) {
    // Written beside the target and renamed over it at the end, so a failed write leaves an
    // existing file as it was.
    QSaveFile file(path);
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

    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        ok = WriteDataLog(file, content);
    }
    QString reason = file.errorString();
    if (ok) {
        ok = file.commit();
        reason = file.errorString();
    } else if (file.isOpen()) {
        file.cancelWriting();
    }
    if (!ok) {
        ctx_.Host.ShowMessage("The data log could not be saved to " + path.toStdString() + ": " +
                              reason.toStdString() + ".");
        return;
    }
    lblStatus->setText(path + QStringLiteral(" is saved."));
}

}  // namespace Forms
