/*
 * Keeps the last save folder in a per-user INI file and builds suggested file names. The folder
 * functions each open the settings afresh through UserSettings, so they share no state but the
 * file; DialogStartFolder checks the kept folder on disk before offering it.
 */
#include "qtcore/SaveNames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace Forms {

namespace {
const QString kSaveFolderKey = QStringLiteral("files/lastSaveFolder");
constexpr std::size_t kNamedEntries = 8;

QSettings UserSettings() {
    // QSettings cannot be copied; the returned object is constructed directly in the caller's
    // place.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("nulbase"),
                     QStringLiteral("nulbase"));
}
}  // namespace

QString KeptSaveFolder() {
    return UserSettings().value(kSaveFolderKey).toString();
}

void KeepSaveFolder(const QString& folder) {
    QSettings settings = UserSettings();
    settings.setValue(kSaveFolderKey, folder);
    settings.sync();
}

QString DialogStartFolder() {
    // A folder removed since the last save is no place to start.
    const QString kept = KeptSaveFolder();
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : QDir::homePath();
}

QString SuggestedFileName(const QString& stem, std::chrono::system_clock::time_point when,
                          const std::vector<std::int16_t>& channels, const QString& suffix) {
    // QDateTime counts in whole milliseconds since the epoch and toString gives local time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    QString name =
        stem + QLatin1Char('_') +
        QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    for (std::size_t i = 0; i < channels.size() && i < kNamedEntries; ++i) {
        name += QStringLiteral("_ch%1").arg(channels[i]);
    }
    // Ten channels numbered 0 to 9 give _ch0 to _ch7 and then _and_2_more; exactly eight add no
    // count.
    if (channels.size() > kNamedEntries) {
        name += QStringLiteral("_and_%1_more").arg(channels.size() - kNamedEntries);
    }
    return name + QLatin1Char('.') + suffix;
}

}  // namespace Forms
