#pragma once
// What the program keeps between starts (the folder of the last save, nothing of the
// acquisition window's settings), and the file names its save dialogs suggest.

#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

namespace Forms {

// The folder the last save went to, as kept in the user's settings; empty when none is kept.
QString KeptSaveFolder();
void KeepSaveFolder(const QString& folder);
// The folder a file dialog opens in: the kept one while it is still a folder, else the home
// folder.
QString DialogStartFolder();

// "<stem>_<local date>_<time>_ch<a>_ch<b>....<suffix>", for example
// scope_2026-12-25_09-33-56_ch0_ch3.png; past eight entries the rest are counted.
QString SuggestedFileName(const QString& stem, std::chrono::system_clock::time_point when,
                          const std::vector<std::int16_t>& channels, const QString& suffix);

}  // namespace Forms
