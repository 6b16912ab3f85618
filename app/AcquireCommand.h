#pragma once
// `nulbase acquire`: one or more blocks taken headless, each channel's average, RMS and
// peak-to-peak printed per block (and the Spectrum window's figures with --figures), the blocks
// written as the export and the recording write them with --csv.

#include <QString>
#include <QStringList>
#include <string>

#include "app/SubcommandParse.h"
#include "library/AcquisitionSequence.h"

namespace App {

class Headless;

struct AcquireOptions {
    ParseAction action = ParseAction::Run;
    QString text;  // what to print or why it was refused

    std::string board = "sim";
    VantrelLibrary::AcquisitionRequest request;
    std::int64_t blocks = 1;  // 0: until Ctrl+C or SIGTERM
    bool figures = false;
    std::string csv;  // "" none, "-" standard output
};

// `arguments`: what follows "acquire". Reads --settings here, so its file's problems are
// refused with the rest.
AcquireOptions ParseAcquireCommand(const QStringList& arguments);

int RunAcquire(const AcquireOptions& options, Headless& headless);

}  // namespace App
