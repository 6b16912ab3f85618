/*
 * Runs analog input from the command line in two stages joined by the options struct. Parsing
 * fills the acquisition request from defaults, then a settings file, then single options, and
 * turns the first bad value into a refusal text. Running opens the board, takes blocks through one
 * BlockAcquisition, prints statistics and optional spectrum figures, and hands each block to at
 * most one CSV output: standard output, a recorder for several blocks, or a one-block export. The
 * loop ends by break, so the recording is stopped and the driver released in one place; a library
 * exception has its own cleanup.
 */
#include "app/AcquireCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "analysis/SpectrumAnalyzer.h"
#include "app/BoardChoice.h"
#include "app/Headless.h"
#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceAccess.h"
#include "library/LibraryError.h"
#include "library/NumberText.h"
#include "plans/Limits.h"
#include "plans/SettingsFile.h"

namespace App {

namespace {

using namespace std::chrono_literals;
const QString kName = QStringLiteral("acquire");
const QString kArguments;
// Bounds entries times samples of one block, not samples per channel: 16777216 values, which
// leaves 65536 samples for each of 256 entries.
constexpr std::int64_t kLargestBlock = std::int64_t{1} << 24;
constexpr auto kBlockSlack = 5s;

// Refuses rather than rounds: 2.5 differs from its floor, and NaN fails the same test because it
// equals nothing. Infinity passes that test but is caught by the range. The cast comes last, so it
// sees only a value between lo and hi.
std::optional<std::int64_t> WholeNumber(const QString& text, std::int64_t lo, std::int64_t hi) {
    const std::optional<double> v = VantrelLibrary::ToDoubleStrict(text.toStdString());
    if (!v || *v != std::floor(*v) || *v < static_cast<double>(lo) ||
        *v > static_cast<double>(hi)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*v);
}

// C[:GAIN[:MODE]]
bool ParseEntry(const QString& text, VantrelLibrary::AcquisitionRequest& r) {
    // "3:-2:2" becomes channel 3, gain -2, mode 2; a bare "3" gets gain -1 and mode 0 from the
    // defaults for missing parts.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3) {
        return false;
    }
    const auto channel = WholeNumber(parts[0], 0, 32767);
    const std::optional<float> gain = parts.size() > 1
                                          ? VantrelLibrary::ToSingleStrict(parts[1].toStdString())
                                          : std::optional<float>(-1.0f);
    const auto mode =
        parts.size() > 2 ? WholeNumber(parts[2], 0, 3) : std::optional<std::int64_t>(0);
    // Comparing floats exactly works because each gain is a power of two or its negative, which a
    // float holds without rounding. Mode 1 lies inside the 0 to 3 range given to WholeNumber, so
    // it is turned away separately.
    constexpr float kGains[] = {-1.0f, -2.0f, -4.0f, -8.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    if (!channel || !gain ||
        std::find(std::begin(kGains), std::end(kGains), *gain) == std::end(kGains) || !mode ||
        *mode == 1) {
        return false;
    }
    // Appended only once all parts have passed, so a refused entry adds nothing and the three
    // lists grow in step; PrintFigures reads the gain at the same index as the channel.
    r.ChannelList.push_back(static_cast<std::int16_t>(*channel));
    r.GainList.push_back(*gain);
    r.InputModeList.push_back(static_cast<std::int16_t>(*mode));
    return true;
}

void PrintStatistics(std::ostream& out, std::int64_t block,
                     const VantrelLibrary::AcquisitionRequest& r,
                     const VantrelLibrary::VoltsArray& volts) {
    const auto stats = VantrelLibrary::AllChannelStatistics(volts, r.Samples);
    // Stops at the shorter of the two lists, so a differing number of results cannot index past
    // the channel list.
    for (std::size_t i = 0; i < stats.size() && i < r.ChannelList.size(); ++i) {
        out << "block " << block << " entry " << i << " channel " << r.ChannelList[i]
            << ": average " << TestPlans::NumberText(stats[i].Average) << " V, rms "
            << TestPlans::NumberText(stats[i].Rms) << " V, peak-to-peak "
            << TestPlans::NumberText(stats[i].PeakToPeak) << " V\n";
    }
}

void PrintFigures(std::ostream& out, std::int64_t block,
                  const VantrelLibrary::AcquisitionRequest& r,
                  const VantrelLibrary::VoltsArray& volts, double rate) {
    // One analyzer serves all entries, so the window and transform made for the first are used
    // again for the others, whose length is the same.
    SignalAnalysis::SpectrumAnalyzer analyzer;
    for (std::size_t i = 0; i < r.ChannelList.size(); ++i) {
        SignalAnalysis::SpectrumRequest s;
        // The entries' samples alternate in memory, so entry i starts at offset i and steps by the
        // number of entries: with three entries, entry 1 reads values 1, 4, 7 and so on.
        s.samples = {volts.Data().data() + i, static_cast<std::size_t>(r.Samples),
                     r.ChannelList.size()};
        s.sampleRate = rate;
        // A negative gain means a bipolar range and a positive one a unipolar range; the peak is
        // half the span in both. Gain -2 spans -5 to 5 V and gives 10/2 = 5 V; gain 4 spans 0 to
        // 2.5 V and gives 5/4 = 1.25 V.
        const double g = std::fabs(static_cast<double>(r.GainList[i]));
        s.fullScalePeak = r.GainList[i] < 0.0f ? 10.0 / g : 5.0 / g;
        // f refers to the analyzer's own result, which the next Analyze replaces, so it is printed
        // within this pass.
        const SignalAnalysis::ConverterFigures& f = analyzer.Analyze(s).figures;
        out << "block " << block << " entry " << i << " channel " << r.ChannelList[i] << ": ";
        // An entry without figures is reported and passed over; it does not change the exit
        // status.
        if (!f.Valid()) {
            out << "no spectrum figures: " << f.why << '\n';
            continue;
        }
        using TestPlans::NumberText;
        out << "fundamental " << NumberText(f.fundamentalHz) << " Hz at "
            << NumberText(f.fundamentalDbfs) << " dBFS, SNR " << NumberText(f.snrDb)
            << " dB, SINAD " << NumberText(f.sinadDb) << " dB, THD " << NumberText(f.thdDbc)
            << " dBc, SFDR " << NumberText(f.sfdrDbc) << " dBc, ENOB " << NumberText(f.enobBits)
            << " bits\n";
    }
}

// The blocks as CSV on standard output: the recording's columns when there is more than one.
class StandardOutputCsv {
  public:
    explicit StandardOutputCsv(bool withBlockColumn) : withBlock_(withBlockColumn) {}
    bool Write(const DataExport::AcquisitionDescription& d, const DataExport::BlockView& view,
               std::int64_t block, double rate) {
        // The header waits for the first block's description, so a run that fills no block prints
        // no header either.
        if (!headerWritten_) {
            std::cout << DataExport::CsvHeader(d.entries, withBlock_);
            headerWritten_ = true;
        }
        // The writer lives for this one block, so Flush has to push out what it still holds before
        // it goes out of scope. The callback needs no context, hence the null pointer, and its
        // false reports a failed stream.
        DataExport::CsvRowWriter rows(
            [](void*, const char* data, std::size_t size) {
                std::cout.write(data, static_cast<std::streamsize>(size));
                return static_cast<bool>(std::cout);
            },
            nullptr, view.channels, withBlock_);
        const bool ok =
            rows.WriteRows(view, 0, view.samples, block, nextSample_, rate) && rows.Flush();
        // Carries the sample count across blocks: after a first block of 5000 samples, the next
        // call passes 5000 as its first sample, not 0.
        nextSample_ += view.samples;
        // A write error may show only when buffered bytes leave the stream, so the flush comes
        // before the state is read.
        std::cout.flush();
        return ok && static_cast<bool>(std::cout);
    }

  private:
    bool withBlock_;
    bool headerWritten_ = false;
    std::int64_t nextSample_ = 0;
};

}  // namespace

AcquireOptions ParseAcquireCommand(const QStringList& arguments) {
    AcquireOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Takes blocks of analog input without a window and prints each list entry's average, "
        "RMS and peak-to-peak."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QString::fromLatin1(NulbaseApp::BoardHelp),
                                   QStringLiteral("name"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("The device number (default 0)."),
                                    QStringLiteral("n"));
    const QCommandLineOption channel(
        QStringLiteral("channel"),
        QStringLiteral("A list entry: channel, gain (-1, -2, -4, -8 bipolar; 1, 2, 4, 8 "
                       "unipolar; default -1) and input mode (0, 2 or 3; default 0). Repeat for "
                       "more entries (default one entry, 0:-1:0)."),
        QStringLiteral("C[:GAIN[:MODE]]"));
    const QCommandLineOption rate(
        QStringLiteral("rate"), QStringLiteral("Samples per second per channel (default 100000)."),
        QStringLiteral("Hz"));
    const QCommandLineOption samples(
        QStringLiteral("samples"), QStringLiteral("Samples per channel in a block (default 5000)."),
        QStringLiteral("n"));
    const QCommandLineOption blocks(
        QStringLiteral("blocks"),
        QStringLiteral("Blocks to take one after another (default 1; 0 until Ctrl+C)."),
        QStringLiteral("k"));
    const QCommandLineOption trigger(
        QStringLiteral("trigger"),
        QStringLiteral("Start on the external digital trigger's rising or falling edge."),
        QStringLiteral("rising|falling"));
    const QCommandLineOption clock(QStringLiteral("clock"),
                                   QStringLiteral("internal (default) or external pacer clock."),
                                   QStringLiteral("internal|external"));
    const QCommandLineOption transfer(QStringLiteral("transfer"),
                                      QStringLiteral("dma (default) or interrupt."),
                                      QStringLiteral("dma|interrupt"));
    const QCommandLineOption zero(QStringLiteral("zero-correction"),
                                  QStringLiteral("Let the board remove each input's zero offset."));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Take the settings of the JSON beside an export or a recording; the "
                       "options given beside it change them."),
        QStringLiteral("file"));
    const QCommandLineOption figures(QStringLiteral("figures"),
                                     QStringLiteral("Print each entry's spectrum figures too."));
    const QCommandLineOption csv(
        QStringLiteral("csv"),
        QStringLiteral("Write the blocks as CSV (- for standard output) with the JSON beside it."),
        QStringLiteral("file"));
    parser.addOptions({help, board, device, channel, rate, samples, blocks, trigger, clock,
                       transfer, zero, settings, figures, csv});

    if (!ParseSubcommand(parser, arguments, kName, kArguments, o.text)) {
        o.action = ParseAction::Refuse;
        return o;
    }
    // The refusals below return a copy of o as it stands, so its request may be half changed; the
    // caller must go by the action before using the request.
    const auto refuse = [&](const QString& problem) {
        o.action = ParseAction::Refuse;
        o.text = SubcommandRefusal(parser, kName, kArguments, problem);
        return o;
    };
    // Tested before the option values, so --help beside a bad --rate still prints the usage.
    if (parser.isSet(help)) {
        o.action = ParseAction::Print;
        o.text = SubcommandUsage(parser, kName, kArguments);
        return o;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return refuse(QStringLiteral("Unexpected argument %1.")
                          .arg(Echoed(parser.positionalArguments().first())));
    }
    VantrelLibrary::AcquisitionRequest& r = o.request;
    r.Frequency = 100000.0f;
    r.Samples = 5000;
    // The file replaces the whole request, defaults included, so it must be read before the other
    // options. Each of those then changes just its own fields: --settings with --rate 50000 keeps
    // the file's channels and samples.
    if (parser.isSet(settings)) {
        const TestPlans::SettingsRead read =
            TestPlans::ReadSettingsFile(parser.value(settings).toStdString());
        if (!read.request) {
            return refuse(QString::fromStdString(read.error));
        }
        r = *read.request;
    }
    if (parser.isSet(board)) {
        const QString b = parser.value(board);
        if (b != QLatin1String("sim") && b != QLatin1String("comedi")) {
            return refuse(QStringLiteral("Unknown board %1; use sim or comedi.").arg(Echoed(b)));
        }
        o.board = b.toStdString();
    }
    if (parser.isSet(device)) {
        const auto n = WholeNumber(parser.value(device), -32768, 32767);
        if (!n) {
            return refuse(
                QStringLiteral("--device must be a whole number from -32768 to 32767, not %1.")
                    .arg(Echoed(parser.value(device))));
        }
        r.DeviceNumber = static_cast<std::int16_t>(*n);
    }
    // Entries on the command line replace the settings file's list instead of extending it. The
    // three lists are cleared together so that their indexes stay matched.
    if (parser.isSet(channel)) {
        r.ChannelList.clear();
        r.GainList.clear();
        r.InputModeList.clear();
        const QStringList entries = parser.values(channel);
        if (entries.size() > 256) {
            return refuse(QStringLiteral("At most 256 --channel entries are accepted."));
        }
        for (const QString& e : entries) {
            if (!ParseEntry(e, r)) {
                return refuse(QStringLiteral("--channel takes C[:GAIN[:MODE]]: a channel 0 to "
                                             "32767, a gain of -1, -2, -4, -8, 1, 2, 4 or 8 and "
                                             "a mode of 0, 2 or 3, not %1.")
                                  .arg(Echoed(e)));
            }
        }
    } else if (r.ChannelList.empty()) {
        // Gives a request without a list one entry, so from here on the list is not empty and the
        // division by its size below has a divisor of at least 1.
        r.ChannelList = {0};
        r.GainList = {-1.0f};
        r.InputModeList = {0};
    }
    if (parser.isSet(rate)) {
        const std::optional<double> f =
            VantrelLibrary::ToDoubleStrict(parser.value(rate).toStdString());
        // A negated range test, so that NaN, for which both comparisons are false, is refused too.
        if (!f || !(*f >= 1e-3 && *f <= 1e7)) {
            return refuse(QStringLiteral("--rate must be a number of samples per second from "
                                         "0.001 to 10000000, not %1.")
                              .arg(Echoed(parser.value(rate))));
        }
        r.Frequency = static_cast<float>(*f);
    }
    // Depends on the final entry count, so it must follow the channel options. The division rounds
    // down: three entries allow 5592405 samples each, 16777215 values in all.
    const std::int64_t most = kLargestBlock / static_cast<std::int64_t>(r.ChannelList.size());
    if (parser.isSet(samples)) {
        const auto n = WholeNumber(parser.value(samples), 1, most);
        if (!n) {
            // The typed text is filled in last, so a "%1" inside it is not taken for a place
            // marker by a later arg.
            return refuse(QStringLiteral("--samples must be a whole number from 1 to %1 with %2 "
                                         "entries, not %3.")
                              .arg(most)
                              .arg(r.ChannelList.size())
                              .arg(Echoed(parser.value(samples))));
        }
        r.Samples = static_cast<std::int32_t>(*n);
    } else if (r.Samples > most) {
        // Catches a count that was not typed here: a settings file with one entry and 100000
        // samples is refused once 256 --channel entries lower the limit to 65536.
        return refuse(QStringLiteral("%1 samples per channel are too many for %2 entries; at "
                                     "most %3.")
                          .arg(r.Samples)
                          .arg(r.ChannelList.size())
                          .arg(most));
    }
    if (parser.isSet(blocks)) {
        const auto n = WholeNumber(parser.value(blocks), 0, 1'000'000'000);
        if (!n) {
            return refuse(
                QStringLiteral("--blocks must be a whole number from 0 to 1000000000, not %1.")
                    .arg(Echoed(parser.value(blocks))));
        }
        o.blocks = *n;
    }
    if (parser.isSet(trigger)) {
        const QString t = parser.value(trigger);
        if (t != QLatin1String("rising") && t != QLatin1String("falling")) {
            return refuse(
                QStringLiteral("--trigger must be rising or falling, not %1.").arg(Echoed(t)));
        }
        // The option only turns the trigger on; without it the settings file's choice stays, edge
        // included.
        r.ExternalTrigger = true;
        r.TriggerPolarity = t == QLatin1String("falling") ? 1 : 0;
    }
    if (parser.isSet(clock)) {
        const QString c = parser.value(clock);
        if (c != QLatin1String("internal") && c != QLatin1String("external")) {
            return refuse(
                QStringLiteral("--clock must be internal or external, not %1.").arg(Echoed(c)));
        }
        // Assigned either way, so --clock internal undoes an external clock from the settings
        // file.
        r.ExternalClock = c == QLatin1String("external");
    }
    if (parser.isSet(transfer)) {
        const QString t = parser.value(transfer);
        if (t != QLatin1String("dma") && t != QLatin1String("interrupt")) {
            return refuse(
                QStringLiteral("--transfer must be dma or interrupt, not %1.").arg(Echoed(t)));
        }
        r.TransferChoice = t == QLatin1String("dma") ? 2 : 1;
    }
    if (parser.isSet(zero)) {
        r.ZeroCorrection = true;
    }
    o.figures = parser.isSet(figures);
    if (parser.isSet(csv)) {
        o.csv = parser.value(csv).toStdString();
        // An empty name must not get through, because RunAcquire reads an empty csv as no CSV
        // wanted.
        if (o.csv.empty()) {
            return refuse(QStringLiteral("--csv needs a file name, or - for standard output."));
        }
    }
    return o;
}

// Returns Usage without a driver, BoardFailed when the board, the library or a CSV output fails,
// and otherwise Passed, also after a stop by signal.
int RunAcquire(const AcquireOptions& options, Headless& headless) {
    const std::unique_ptr<NulbaseApp::BoardDriver> driver =
        headless.Driver(options.board, std::cerr);
    if (driver == nullptr) {
        return ExitStatus::Usage;
    }
    // Both references come from the driver, so it must outlive the acquisition built on them.
    // Declared outside the try, they also serve the cleanup in the handler.
    VnsrLib::VantrelSR& sr = driver->ServiceRequest();
    VnsrLib::VantrelLDD& ldd = driver->DeviceDescriptor();
    VantrelLibrary::AcquisitionRequest request = options.request;
    // With the CSV on standard output, the figures go to standard error.
    std::ostream& out = options.csv == "-" ? std::cerr : std::cout;
    int status = ExitStatus::Passed;
    std::string model;
    try {
        if (const auto failure =
                VantrelLibrary::OpenDeviceForRun(sr, ldd, request.DeviceNumber, true, model)) {
            std::cerr << "nulbase acquire: " << *failure << '\n';
            VantrelLibrary::ReleaseDriver(sr);
            return ExitStatus::BoardFailed;
        }
        // Zero, the endless run, counts as many too. The flag picks the block column on standard
        // output and, for a file, the recorder instead of the one-block export.
        const bool many = options.blocks != 1;
        std::unique_ptr<DataExport::BlockRecorder> recorder;
        std::unique_ptr<StandardOutputCsv> standardOutput;
        if (options.csv == "-") {
            standardOutput = std::make_unique<StandardOutputCsv>(many);
        }
        VantrelLibrary::BlockAcquisition acquisition(sr, ldd, headless.Pump());
        // The counter starts at 0 and goes to the standard output CSV like that; messages and
        // statistics show block + 1.
        for (std::int64_t block = 0; options.blocks == 0 || block < options.blocks; ++block) {
            if (Headless::StopRequested()) {
                break;
            }
            // The callback lets a stop request end the wait inside a block, while the check above
            // catches one that arrives between blocks.
            const auto result =
                acquisition.Run(request, kBlockSlack, [] { return Headless::StopRequested(); });
            // A stop is a normal ending, so the status is left alone. A recorder started by an
            // earlier block notes the block cut off; a stop during the first block leaves no
            // recording, since none has been started yet.
            if (result.ending == VantrelLibrary::BlockAcquisition::Ending::Cancelled) {
                if (recorder) {
                    recorder->MarkLost(request.Samples, "stopped by a signal");
                }
                break;
            }
            // Made after Run because it needs the rate period that Run reports.
            DataExport::AcquisitionDescription d =
                TestPlans::DescribeRequest(request, result.ratePeriodTics, sr, NULBASE_VERSION);
            // Started on the first pass, when a description exists, and before the ending is
            // tested, so that even a first block that fails to fill is marked as lost in the
            // recording.
            if (many && !options.csv.empty() && options.csv != "-" && !recorder) {
                recorder = std::make_unique<DataExport::BlockRecorder>();
                if (!recorder->Start(options.csv, d, std::chrono::system_clock::now())) {
                    std::cerr << "nulbase acquire: " << recorder->Message() << '\n';
                    status = ExitStatus::BoardFailed;
                    // Dropping the recorder keeps the Stop after the loop from being called on one
                    // that did not start.
                    recorder.reset();
                    break;
                }
            }
            // Anything but a filled block ends the run without another try, and its data reaches
            // neither the statistics nor a CSV. The result text is added only when there is both a
            // nonzero code and a text.
            if (result.ending != VantrelLibrary::BlockAcquisition::Ending::Filled) {
                std::cerr << "nulbase acquire: block " << block + 1 << ": "
                          << VantrelLibrary::EndingText(result.ending)
                          << (result.resultCode == 0 || result.resultText.empty()
                                  ? ""
                                  : " (" + result.resultText + ")")
                          << '\n';
                if (recorder) {
                    recorder->MarkLost(request.Samples, VantrelLibrary::EndingText(result.ending));
                }
                status = ExitStatus::BoardFailed;
                break;
            }
            PrintStatistics(out, block + 1, request, acquisition.VoltsData);
            // An external clock sets the pace itself, so the requested frequency is the only
            // figure for it. Otherwise the rate worked out from the reported period is preferred,
            // as it can differ from the one asked for, and an error here would shift the
            // frequencies that PrintFigures prints.
            const double rate =
                request.ExternalClock
                    ? request.Frequency
                    : DataExport::ActualRate(result.ratePeriodTics).value_or(request.Frequency);
            if (options.figures) {
                PrintFigures(out, block + 1, request, acquisition.VoltsData, rate);
            }
            // Flushed for each block so that a long or endless run shows its results as they come.
            out.flush();
            // Built from raw pointers into the acquisition's arrays, so it is made anew for each
            // block and not kept beyond it.
            const DataExport::BlockView view{
                acquisition.VoltsData.Channels(), acquisition.VoltsData.Samples(),
                acquisition.VoltsData.Data().data(), acquisition.CountsData.Data().data()};
            if (standardOutput &&
                !standardOutput->Write(d, view, block, DataExport::TimeColumnRate(d))) {
                std::cerr << "nulbase acquire: standard output could not be written\n";
                status = ExitStatus::BoardFailed;
                break;
            }
            if (recorder && !recorder->Append(d, view)) {
                std::cerr << "nulbase acquire: " << recorder->Message() << '\n';
                status = ExitStatus::BoardFailed;
                // The message is already printed; without the reset, the Stop below would run on
                // the failed recorder as well.
                recorder.reset();
                break;
            }
            // A failed export needs no break: this branch runs only for a single block, after
            // which the loop ends by itself.
            if (!many && !options.csv.empty() && options.csv != "-") {
                const DataExport::ExportResult written =
                    DataExport::ExportBlockCsv(options.csv, d, view);
                if (written.outcome != DataExport::ExportOutcome::Written) {
                    std::cerr << "nulbase acquire: " << written.message << '\n';
                    status = ExitStatus::BoardFailed;
                }
            }
        }
        // The signal is tested first, so it is given as the reason even if the status already
        // shows a failure. A recording that cannot be closed properly turns a passed run into a
        // failed one.
        if (recorder && !recorder->Stop(Headless::StopRequested()      ? "stopped by a signal"
                                        : status == ExitStatus::Passed ? "the blocks were taken"
                                                                       : "the board failed")) {
            std::cerr << "nulbase acquire: " << recorder->Message() << '\n';
            status = ExitStatus::BoardFailed;
        }
        VantrelLibrary::StopRequest(sr);
        VantrelLibrary::ReleaseDriver(sr);
    } catch (const VantrelLibrary::LibraryError& e) {
        std::cerr << "nulbase acquire: error " << e.Number() << ": " << e.Description() << '\n';
        // The cleanup calls can throw the same kind of error again; let out of the handler, it
        // would leave RunAcquire without an exit status.
        try {
            VantrelLibrary::StopRequest(sr);
            VantrelLibrary::ReleaseDriver(sr);
        } catch (const VantrelLibrary::LibraryError&) {
            // Ending anyway: the board failed already.
        }
        return ExitStatus::BoardFailed;
    }
    return status;
}

}  // namespace App
