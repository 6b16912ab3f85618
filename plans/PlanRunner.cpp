/*
 * Runs a test plan step by step against one board and builds the record of what happened. Run
 * fills in the record's heading, gets the board ready, then hands each step to RunStep, which
 * writes or reads a single value, waits, or passes to Acquire for a block of samples. Measured
 * values go through Judged and Add, so step outcomes build up as the values arrive. A single
 * failure string, empty while all is well, travels by reference through these calls; once set, the
 * remaining steps are recorded as errors instead of being run.
 */
#include "plans/PlanRunner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "analysis/SpectrumAnalyzer.h"
#include "component/DispatchIds.h"
#include "library/AcquisitionSequence.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceAccess.h"
#include "library/LibraryError.h"
#include "plans/SettingsFile.h"

namespace TestPlans {

namespace {

using Clock = VnsrLib::EventPump::Clock;
using namespace std::chrono_literals;

// Beyond the block's own time, how long a board may take to fill it (a trigger, a slow start).
constexpr Clock kBlockSlack = 5s;
// Upper bound on one sleep in Wait, and so roughly how long a cancel can go unnoticed there.
constexpr Clock kWaitSlice = 50ms;

// A record with no value and the outcome Error. It still carries the name, unit and limits, so the
// record shows what was to be measured. Judged also starts from it, with an empty reason.
MeasurementRecord Unmade(const Measurement& m, const std::string& reason) {
    MeasurementRecord r;
    r.name = m.name;
    r.unit = m.unit;
    r.lowerLimit = m.limits.Lower();
    r.upperLimit = m.limits.Upper();
    r.outcome = Outcome::Error;
    r.reason = reason;
    return r;
}

// Starts as an error and lets Judge replace the outcome. A pass keeps the empty reason, a fail
// gets a sentence with the value and the limits, and an error loses its value again so that no
// unusable number stays in the record.
MeasurementRecord Judged(const Measurement& m, double value) {
    MeasurementRecord r = Unmade(m, "");
    r.value = value;
    r.outcome = Judge(m.limits, value);
    if (r.outcome == Outcome::Fail) {
        r.reason = NumberText(value) + (m.unit.empty() ? "" : " " + m.unit) + " is outside " +
                   LimitsText(r.lowerLimit, r.upperLimit, m.unit);
    } else if (r.outcome == Outcome::Error) {
        r.reason = "the value is not a number";
        r.value.reset();
    }
    return r;
}

// The outcome is combined and the measurement stored before the observer is called, so the
// observer sees the step as it stands with this measurement included. The reference it receives
// points into the vector, and a later push_back may move the elements, so it should not be kept.
void Add(StepRecord& step, MeasurementRecord m, const RunObserver& observer) {
    step.outcome = CombinedOutcome(step.outcome, m.outcome);
    step.measurements.push_back(std::move(m));
    if (observer.measured) {
        observer.measured(step, step.measurements.back());
    }
}

// Half the span of an input range: the peak of a full-scale sine.
double FullScalePeak(float gain) {
    // The sign of the gain picks the range and its magnitude divides it: a gain of -1 gives a peak
    // of 10, a gain of 2 gives 2.5.
    const double g = std::fabs(static_cast<double>(gain));
    return gain < 0.0f ? 10.0 / g : 5.0 / g;
}

// Maps a spectrum kind to its figure. Acquire dereferences the result unchecked, so a new kind
// that reaches Acquire's default branch needs a case here as well.
std::optional<double> Figure(const SignalAnalysis::ConverterFigures& f, MeasureKind kind) {
    switch (kind) {
        case MeasureKind::FundamentalFrequency:
            return f.fundamentalHz;
        case MeasureKind::FundamentalLevel:
            return f.fundamentalDbfs;
        case MeasureKind::Snr:
            return f.snrDb;
        case MeasureKind::Sinad:
            return f.sinadDb;
        case MeasureKind::Thd:
            return f.thdDbc;
        case MeasureKind::Sfdr:
            return f.sfdrDbc;
        case MeasureKind::Enob:
            return f.enobBits;
        default:
            return std::nullopt;
    }
}

// The three lists are parallel: index i in each belongs to entry i of the step. Acquire relies on
// the same order when it picks an entry's statistics and samples out of the block.
VantrelLibrary::AcquisitionRequest RequestOfStep(const Step& step, std::int16_t device) {
    VantrelLibrary::AcquisitionRequest request;
    request.DeviceNumber = device;
    for (const PlanEntry& e : step.entries) {
        request.ChannelList.push_back(e.channel);
        request.InputModeList.push_back(e.inputMode);
        request.GainList.push_back(e.gain);
    }
    request.Frequency = step.rate;
    request.Samples = step.samples;
    request.TransferChoice = step.transferChoice;
    request.ZeroCorrection = step.zeroCorrection;
    request.ExternalTrigger = step.externalTrigger;
    request.TriggerPolarity = step.triggerPolarity;
    request.ExternalClock = step.externalClock;
    return request;
}

}  // namespace

// Error outweighs Fail, and Fail outweighs Pass. Pass changes nothing when combined, which is why
// steps and records start from it: Pass, Fail, Pass ends as Fail, and one Error anywhere makes the
// whole an Error.
Outcome CombinedOutcome(Outcome a, Outcome b) {
    if (a == Outcome::Error || b == Outcome::Error) {
        return Outcome::Error;
    }
    if (a == Outcome::Fail || b == Outcome::Fail) {
        return Outcome::Fail;
    }
    return Outcome::Pass;
}

std::string NewRunId() {
    std::random_device device;
    // Two draws from the random device are joined into one 64-bit seed, the first in the upper
    // half.
    std::mt19937_64 bits((static_cast<std::uint64_t>(device()) << 32) ^ device());
    std::uint64_t hi = bits();
    std::uint64_t lo = bits();
    hi = (hi & ~0xF000ULL) | 0x4000ULL;              // version 4
    lo = (lo & ~(0xC0ULL << 56)) | (0x80ULL << 56);  // RFC 4122 variant
    // The text takes 32 hex digits, 4 hyphens and the terminator, 37 characters in all.
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(hi >> 32),
                  static_cast<unsigned long long>((hi >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(hi & 0xFFFF),
                  static_cast<unsigned long long>(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
    return text;
}

PlanRunner::PlanRunner(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                       VnsrLib::EventPump& pump)
    : sr_(serviceRequest), ldd_(deviceDescriptor), pump_(pump) {}

bool PlanRunner::OpenBoard(const TestPlan& plan, TestRecord& record) {
    device_ = plan.device;
    const bool acquires = std::any_of(plan.steps.begin(), plan.steps.end(),
                                      [](const Step& s) { return s.kind == StepKind::Acquire; });
    // The call returns a text only when opening fails. It is also told whether any step acquires,
    // and it is handed the record's boardModel to fill in.
    const std::optional<std::string> failure =
        VantrelLibrary::OpenDeviceForRun(sr_, ldd_, plan.device, acquires, record.boardModel);
    if (failure) {
        record.reason = *failure;
        return false;
    }
    return true;
}

TestRecord PlanRunner::Run(const TestPlan& plan, const RunInfo& info, const RunObserver& observer) {
    TestRecord record;
    record.runId = NewRunId();
    record.planName = plan.name;
    record.planFile = info.planFile;
    record.planSha256 = info.planSha256;
    record.serial = info.serial;
    // A board named for this run takes precedence over the one in the plan.
    record.board = info.board.empty() ? plan.board : info.board;
    record.device = plan.device;
    record.hostName = info.hostName;
    record.programVersion = info.programVersion;
    record.start = std::chrono::system_clock::now();
    record.outcome = Outcome::Pass;
    // Kept for Acquire, which puts it in the description of each block.
    version_ = info.programVersion;

    // Empty means the run may go on. An opening failure, a cancel, a refused step or a library
    // exception sets it, and nothing clears it afterwards.
    std::string boardFailure;
    try {
        if (info.openAndRelease) {
            if (!OpenBoard(plan, record)) {
                boardFailure = record.reason;
            }
        } else {
            // The caller has the board open already, so only its model name is read, and the board
            // is left open at the end.
            device_ = plan.device;
            record.boardModel = VantrelLibrary::GetModelName(sr_, ldd_);
        }
    } catch (const VantrelLibrary::LibraryError& e) {
        boardFailure = e.Description();
    }

    for (const Step& step : plan.steps) {
        StepRecord s;
        s.name = step.name;
        s.kind = StepKindWord(step.kind);
        s.start = std::chrono::system_clock::now();
        s.outcome = Outcome::Pass;
        // An earlier failure is not overwritten by a cancel, so the record keeps the first cause.
        if (boardFailure.empty() && observer.cancelled && observer.cancelled()) {
            boardFailure = "cancelled";
        }
        if (!boardFailure.empty()) {
            // What could not be run is in the record as an error, so no reader takes it for a
            // pass.
            s.outcome = Outcome::Error;
            s.reason = "not run: " + boardFailure;
            for (const Measurement& m : step.measurements) {
                // Stored directly and not through Add, so the observer hears nothing of steps that
                // never started.
                s.measurements.push_back(Unmade(m, s.reason));
            }
        } else {
            if (observer.stepStarted) {
                observer.stepStarted(s);
            }
            try {
                RunStep(step, s, observer, boardFailure);
            } catch (const VantrelLibrary::LibraryError& e) {
                // An exception from one step ends the run for the later ones too, but measurements
                // already added to this step stay in its record.
                boardFailure = e.Description();
                s.outcome = Outcome::Error;
                s.reason = boardFailure;
            }
            // Steps that fail without throwing set only boardFailure; the step's own reason is
            // copied from it here.
            if (!boardFailure.empty() && s.reason.empty()) {
                s.reason = boardFailure;
            }
            // Measurements the failure left unmade.
            for (std::size_t i = s.measurements.size(); i < step.measurements.size(); ++i) {
                Add(s,
                    Unmade(step.measurements[i], boardFailure.empty() ? "not made" : boardFailure),
                    observer);
            }
        }
        s.end = std::chrono::system_clock::now();
        record.outcome = CombinedOutcome(record.outcome, s.outcome);
        record.steps.push_back(std::move(s));
    }
    // Needed besides the combining above: a plan without steps whose board failed to open would
    // otherwise end as a pass.
    if (!boardFailure.empty()) {
        record.outcome = Outcome::Error;
        record.reason = boardFailure;
    }
    // Reached after a failure or a cancel as well, since those are noted in boardFailure and do
    // not leave the method early.
    if (info.openAndRelease) {
        try {
            VantrelLibrary::StopRequest(sr_);
            VantrelLibrary::ReleaseDriver(sr_);
        } catch (const VantrelLibrary::LibraryError&) {
            // The record is complete; a board that fails its release changes none of it.
        }
    }
    record.end = std::chrono::system_clock::now();
    return record;
}

// Reports failure in two ways: by setting boardFailure, or by letting a LibraryError pass up to
// Run. Output steps break out of the switch to the shared result check at the end; the other kinds
// return early once they have dealt with their own outcome.
void PlanRunner::RunStep(const Step& step, StepRecord& record, const RunObserver& observer,
                         std::string& boardFailure) {
    using namespace VantrelLibrary;
    std::string text;
    switch (step.kind) {
        case StepKind::Acquire:
            Acquire(step, record, observer, boardFailure);
            return;
        case StepKind::AnalogOutput:
            WriteSingleValue(sr_, ldd_, device_, VnsrLib::SubsystemCode::AnalogOutput, step.channel,
                             step.outputGain, step.value);
            break;
        case StepKind::DigitalOutput:
            WriteSingleValue(sr_, ldd_, device_, VnsrLib::SubsystemCode::DigitalOutput,
                             step.channel, -1.0f, step.value);
            break;
        case StepKind::DigitalInput: {
            const std::int16_t value = ReadDigitalInput(sr_, ldd_, device_, step.channel, -1.0f);
            // A failed read adds no measurement and goes on to the shared check below the switch.
            if (GetResult(sr_, text) != 0) {
                break;
            }
            // One reading serves all the step's measurements; each judges the same value against
            // its own limits.
            for (const Measurement& m : step.measurements) {
                Add(record, Judged(m, static_cast<double>(value)), observer);
            }
            return;
        }
        case StepKind::Wait:
            if (!Wait(step.seconds, observer)) {
                boardFailure = "cancelled";
                record.outcome = Outcome::Error;
            }
            return;
    }
    // The write calls above are not checked where they are made; this is where a refusal by the
    // board is noticed.
    if (GetResult(sr_, text) != 0) {
        boardFailure = "the board refused step \"" + step.name + "\": " + text;
        record.outcome = Outcome::Error;
    }
}

void PlanRunner::Acquire(const Step& step, StepRecord& record, const RunObserver& observer,
                         std::string& boardFailure) {
    using namespace VantrelLibrary;
    AcquisitionRequest request = RequestOfStep(step, device_);

    BlockAcquisition block(sr_, ldd_, pump_);
    const BlockAcquisition::Result result = block.Run(request, kBlockSlack, observer.cancelled);
    // Any ending but a filled block stops here, so no statistics are made from a partial one. The
    // result text is added in brackets only when there is an error code and a text for it.
    if (result.ending != BlockAcquisition::Ending::Filled) {
        boardFailure =
            "step \"" + step.name + "\": " + EndingText(result.ending) +
            (result.resultCode == 0 || result.resultText.empty() ? ""
                                                                 : " (" + result.resultText + ")");
        record.outcome = Outcome::Error;
        return;
    }
    const DataExport::AcquisitionDescription d =
        DescribeRequest(request, result.ratePeriodTics, sr_, version_);
    // Called before any measurement is made. The block is local to this method, so an observer
    // that needs the samples later has to keep its own copy.
    if (observer.blockTaken) {
        observer.blockTaken(step, d, block.VoltsData, block.CountsData);
    }
    const std::vector<ChannelStats> stats = AllChannelStatistics(block.VoltsData, step.samples);
    std::optional<double> actual;
    if (!step.externalClock) {
        actual = DataExport::ActualRate(result.ratePeriodTics);
    }
    // The spectrum needs some rate. With an external clock the plan's rate stands in, so
    // frequencies are then only as accurate as that number.
    const double rate = actual.value_or(static_cast<double>(step.rate));
    SignalAnalysis::SpectrumAnalyzer analyzer;
    for (const Measurement& m : step.measurements) {
        // Used unchecked as an index into the step's entries and the statistics, so it has to name
        // an entry the step has; the plan parser refuses plans where it does not.
        const auto entry = static_cast<std::size_t>(m.entry);
        switch (m.kind) {
            case MeasureKind::Average:
                Add(record, Judged(m, stats[entry].Average), observer);
                break;
            case MeasureKind::Rms:
                Add(record, Judged(m, stats[entry].Rms), observer);
                break;
            case MeasureKind::PeakToPeak:
                Add(record, Judged(m, stats[entry].PeakToPeak), observer);
                break;
            case MeasureKind::ActualRate:
                if (!actual) {
                    Add(record,
                        Unmade(m, step.externalClock
                                      ? "the external clock paces the board: its rate is not known"
                                      : "the request holds no scan period"),
                        observer);
                } else {
                    Add(record, Judged(m, *actual), observer);
                }
                break;
            case MeasureKind::DigitalValue:
                break;
            default: {
                SignalAnalysis::SpectrumRequest spectrum;
                // Samples of the entries are interleaved, so one entry is read from its own offset
                // with a stride of the entry count. With three entries, entry 1 takes positions 1,
                // 4, 7 and so on.
                spectrum.samples = {block.VoltsData.Data().data() + entry,
                                    static_cast<std::size_t>(step.samples), step.entries.size()};
                spectrum.sampleRate = rate;
                spectrum.fullScalePeak = FullScalePeak(step.entries[entry].gain);
                spectrum.window = m.window;
                const SignalAnalysis::ConverterFigures& f = analyzer.Analyze(spectrum).figures;
                if (!f.Valid()) {
                    Add(record, Unmade(m, "no spectrum figures: " + f.why), observer);
                } else {
                    Add(record, Judged(m, *Figure(f, m.kind)), observer);
                }
            }
        }
    }
}

// Returns false when cancelled and true when the time is up. Cancel is checked first, so it wins
// if both hold, and even a wait of zero seconds handles pending events once.
bool PlanRunner::Wait(double seconds, const RunObserver& observer) {
    const auto deadline =
        pump_.Now() + std::chrono::duration_cast<Clock>(std::chrono::duration<double>(seconds));
    for (;;) {
        pump_.ProcessPending();
        const auto now = pump_.Now();
        if (observer.cancelled && observer.cancelled()) {
            return false;
        }
        if (now >= deadline) {
            return true;
        }
        // The last sleep is cut to the time left: if no event ends a sleep early, 0.12 s is waited
        // as about 50, 50 and 20 ms.
        pump_.WaitForEvents(std::min(deadline - now, kWaitSlice));
    }
}

}  // namespace TestPlans
