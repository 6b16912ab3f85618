// Channel 0 of the simulated board at the acquisition window's defaults: its figures are what
// the board's documented input noise and 16-bit converter predict.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/SpectrumAnalyzer.h"
#include "component/DeterministicPump.h"
#include "component/VantrelEvents.h"
#include "library/BufferRetrieval.h"
#include "library/DeviceAccess.h"
#include "library/RequestBuilders.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/RecordingHost.h"

using namespace VantrelLibrary;
using namespace SignalAnalysis;

namespace {

// From the README: channel 0 carries a 1 kHz sine of 5 V peak; the input noise is white and
// triangular with a 0.6 mV peak; the converter has 16 bits over the range.
constexpr double kSineHz = 1000.0;
constexpr double kSinePeak = 5.0;
constexpr double kNoisePeak = 0.6e-3;
constexpr int kBits = 16;
// The acquisition window's defaults: 100000 samples/s, 5000 samples, entry "0, 0, -1" (+/-10 V).
constexpr float kRate = 100000.0f;
constexpr std::int32_t kSamples = 5000;
constexpr double kRangePeak = 10.0;

class BlockSink final : public VnsrLib::VantrelSREvents {
  public:
    BlockSink(VnsrLib::VantrelSR& sr, VoltsArray& volts, CountsArray& counts)
        : sr_(sr), volts_(volts), counts_(counts) {}
    void RequestStarted() override {}
    void RequestDone() override {}
    void BufferReady(std::int16_t& index) override {
        MyGetVantrelAIBuffer(sr_, index, volts_, counts_);
        ++buffers;
    }
    void DataOverrun() override {}
    int buffers = 0;

  private:
    VnsrLib::VantrelSR& sr_;
    VoltsArray& volts_;
    CountsArray& counts_;
};

// One block of channel 0 alone on +/-10 V, as the acquisition window takes it.
std::vector<double> ChannelZeroBlock(float rate, std::int32_t samples) {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host(&pump);
    TrxSim::SimulatedDriver driver(pump);
    DeviceSession session;
    session.ServiceRequest = &driver.ServiceRequest();
    session.DeviceDescriptor = &driver.DeviceDescriptor();
    session.DriverName = "TRX5520";
    OpenAndValidateDevice(session, host);
    VnsrLib::VantrelSR& sr = *session.ServiceRequest;

    std::vector<std::int16_t> channels{0};
    const std::vector<float> gains{-1.0f};
    const std::vector<std::int16_t> modes{0};
    session.Frequency = rate;
    session.Samples = samples;
    VoltsArray volts(1, samples);
    CountsArray counts(1, samples);
    BlockSink sink(sr, volts, counts);
    sr.SetEventSink(&sink);
    SetupBufferedInput(sr, *session.DeviceDescriptor, 0, VnsrLib::SubsystemCode::AnalogInput,
                       channels, gains, rate, static_cast<float>(samples), 1, 1,
                       TransferChoice::Dma, modes);
    sr.Refresh();
    std::string text;
    EXPECT_EQ(GetResult(sr, text), 0) << text;
    pump.RunUntilIdle();
    EXPECT_EQ(sink.buffers, 1);

    ReleaseDriver(sr);
    return {volts.Data().begin(), volts.Data().end()};
}

}  // namespace

TEST(BoardFigures, ChannelZeroAtTheDefaultsGivesWhatItsNoiseAndQuantisationPredict) {
    // The triangular noise's mean square is peak^2 / 6; quantisation adds one code^2 / 12.
    const double code = 2.0 * kRangePeak / std::ldexp(1.0, kBits);
    const double noiseSquare = kNoisePeak * kNoisePeak / 6.0 + code * code / 12.0;
    const double signalSquare = kSinePeak * kSinePeak / 2.0;
    const double fullScaleSquare = kRangePeak * kRangePeak / 2.0;
    const double snr = 10.0 * std::log10(signalSquare / noiseSquare);

    const std::vector<double> volts = ChannelZeroBlock(kRate, kSamples);
    for (WindowKind window : AllWindows) {
        SCOPED_TRACE(std::string(WindowName(window)));
        SpectrumAnalyzer analyzer;
        const ConverterFigures& f =
            analyzer.Analyze({{volts.data(), volts.size(), 1}, kRate, kRangePeak, window}).figures;
        ASSERT_TRUE(f.Valid()) << f.why;
        EXPECT_NEAR(f.fundamentalHz, kSineHz, 1e-3 * kRate / kSamples);
        EXPECT_NEAR(f.fundamentalVrms, kSinePeak / std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(f.fundamentalDbfs, 20.0 * std::log10(kSinePeak / kRangePeak), 0.01);
        // 5000 samples measure the noise to about 2 % of its power.
        EXPECT_NEAR(f.snrDb, snr, 0.3);
        EXPECT_NEAR(f.sinadDb, snr, 0.3);
        EXPECT_NEAR(f.enobBits, (snr - 1.76) / 6.02, 0.05);
        EXPECT_NEAR(f.noiseTotalDbfs, 10.0 * std::log10(noiseSquare / fullScaleSquare), 0.3);
        EXPECT_NEAR(f.noisePerBinDbfs,
                    10.0 * std::log10(noiseSquare / (kSamples / 2.0) / fullScaleSquare), 0.3);
        // The sine is clean: its harmonic bins hold only noise, and no spur stands out.
        const double noiseInBins =
            10.0 * std::log10(noiseSquare / (kSamples / 2.0) * static_cast<double>(f.toneBins) /
                              signalSquare);
        EXPECT_LT(f.thdDbc, noiseInBins + 10.0 * std::log10(8.0) + 3.0);
        EXPECT_GT(f.sfdrDbc, -noiseInBins - 10.0);
    }
}

// The cautions on the same board: its clean sine gives THD and SFDR that read the noise; at
// 30,000 samples/s (30,030.03 as the board runs, 10^7 / 333 tics) 1 kHz is 166.5 bins of a
// 5000-sample block, which the rectangular window leaks over the whole band.
TEST(BoardFigures, CautionsSayWhatTheCleanSineAndALeakingToneGive) {
    const std::vector<double> coherent = ChannelZeroBlock(kRate, kSamples);
    for (WindowKind window : AllWindows) {
        SCOPED_TRACE(std::string(WindowName(window)));
        SpectrumAnalyzer analyzer;
        const ConverterFigures& f =
            analyzer.Analyze({{coherent.data(), coherent.size(), 1}, kRate, kRangePeak, window})
                .figures;
        ASSERT_TRUE(f.Valid()) << f.why;
        EXPECT_FALSE(f.Has(CautionKind::ToneLeaks));
        EXPECT_TRUE(f.Has(CautionKind::HarmonicsInNoise));
        EXPECT_TRUE(f.Has(CautionKind::SpurInNoise));
    }

    const double actualRate = 1e7 / 333.0;
    const std::vector<double> leaking = ChannelZeroBlock(30000.0f, kSamples);
    SpectrumAnalyzer analyzer;
    const ConverterFigures& rectangular = analyzer
                                              .Analyze({{leaking.data(), leaking.size(), 1},
                                                        actualRate,
                                                        kRangePeak,
                                                        WindowKind::Rectangular})
                                              .figures;
    ASSERT_TRUE(rectangular.Valid()) << rectangular.why;
    EXPECT_LT(rectangular.snrDb, 20.0);
    EXPECT_TRUE(rectangular.Has(CautionKind::ToneLeaks));
    // Blackman-Harris keeps this tone's leakage under the board's noise.
    const ConverterFigures& windowed = analyzer
                                           .Analyze({{leaking.data(), leaking.size(), 1},
                                                     actualRate,
                                                     kRangePeak,
                                                     WindowKind::BlackmanHarris})
                                           .figures;
    ASSERT_TRUE(windowed.Valid()) << windowed.why;
    EXPECT_GT(windowed.snrDb, 80.0);
}
