#pragma once
// A test plan as the parser accepts it: the board, then steps in order, each with the
// measurements judged on it. Every value here has been checked; the runner trusts it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/WindowFunction.h"
#include "plans/Limits.h"

namespace TestPlans {

// Where in the plan file something was written, for messages.
struct SourcePlace {
    int line = 0;
    int column = 0;
};

enum class MeasureKind {
    Average,
    Rms,
    PeakToPeak,
    FundamentalFrequency,
    FundamentalLevel,
    Snr,
    Sinad,
    Thd,
    Sfdr,
    Enob,
    DigitalValue,
    ActualRate,
};

// The plan's word for a kind ("peak_to_peak"), and the unit it is given in when the plan names
// none.
const char* MeasureKindWord(MeasureKind kind);
const char* DefaultUnit(MeasureKind kind);
// Spectrum figures need a block of at least this many samples.
bool IsSpectrumFigure(MeasureKind kind);

struct Measurement {
    std::string name;
    MeasureKind kind = MeasureKind::Average;
    int entry = 0;  // list entry of the step's acquisition
    std::string unit;
    Limits limits;
    SignalAnalysis::WindowKind window = SignalAnalysis::WindowKind::BlackmanHarris;
    SourcePlace place;
};

struct PlanEntry {
    std::int16_t channel = 0;
    std::int16_t inputMode = 0;
    float gain = -1.0f;
};

enum class StepKind { Acquire, AnalogOutput, DigitalOutput, DigitalInput, Wait };
const char* StepKindWord(StepKind kind);

struct Step {
    std::string name;
    StepKind kind = StepKind::Wait;
    SourcePlace place;

    // acquire
    std::vector<PlanEntry> entries;
    float rate = 100000.0f;
    std::int32_t samples = 5000;
    std::int16_t transferChoice = 2;  // 2 DMA, 1 interrupt
    bool externalTrigger = false;
    std::int16_t triggerPolarity = 0;
    bool externalClock = false;
    bool zeroCorrection = false;

    // analog_output, digital_output, digital_input
    std::int16_t channel = 0;
    float outputGain = -1.0f;  // the output range: -1 +/-10 V, -2 +/-5 V, 1 0-10 V, 2 0-5 V
    double value = 0.0;        // the code written (analog: 0 to 65535; digital: 0 to 255)

    // wait
    double seconds = 0.0;

    std::vector<Measurement> measurements;
};

struct TestPlan {
    std::string name;
    std::string description;
    std::string board = "sim";
    std::int16_t device = 0;
    std::vector<Step> steps;
};

}  // namespace TestPlans
