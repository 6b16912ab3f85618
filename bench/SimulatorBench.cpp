// The simulated board generates each block when it fills: 16 channels x 100,000 samples must
// take well under the 20 ms the window can spare.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "component/DeterministicPump.h"
#include "component/DispatchIds.h"
#include "simulator/SignalGenerator.h"
#include "simulator/SimulatedDriver.h"

namespace {

constexpr std::int64_t kScans = 100000;
constexpr int kChannels = 16;

std::vector<TrxSim::ScanEntry> AllChannels() {
    std::vector<TrxSim::ScanEntry> entries;
    for (int c = 0; c < kChannels; ++c) {
        // Alternate bipolar and unipolar ranges over the gains.
        entries.push_back({c, *TrxSim::InputRangeOfGainCode(c % TrxSim::GainCodeCount)});
    }
    return entries;
}

// 16 x 100,000 scans generated block after block; `faults` none for a sound board.
void GenerateBlocks(benchmark::State& state, const TrxSim::BoardFaults* faults) {
    const auto entries = AllChannels();
    TrxSim::OutputTracks outputs;
    outputs[0].Set(0.0, 5.0);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(kScans * kChannels));
    TrxSim::BlockSetup setup;
    setup.entries = entries;
    setup.scans = kScans;
    setup.conversionInterval = 1.0 / 1e6;
    setup.outputs = &outputs;
    setup.faults = faults;
    for (auto _ : state) {
        TrxSim::GenerateBlock(setup, counts);
        benchmark::DoNotOptimize(counts.data());
        benchmark::ClobberMemory();
        setup.firstSampleSeconds += 1.6;
        ++setup.noiseKey;
    }
    state.SetItemsProcessed(state.iterations() * kScans * kChannels);
}

void BM_GenerateBlock16x100k(benchmark::State& state) {
    GenerateBlocks(state, nullptr);
}
BENCHMARK(BM_GenerateBlock16x100k)->Unit(benchmark::kMillisecond);

// The same block on a board broken on every input (a spur each, pairs shorted, extra noise, a
// missing code), which takes the sample-by-sample path: compare with the sound board above.
void BM_GenerateBlock16x100kBroken(benchmark::State& state) {
    TrxSim::BoardFaults faults;
    for (std::size_t c = 0; c < faults.inputs.size(); ++c) {
        faults.inputs[c].spurs = {{50.0 * double(c + 1), 0.01}};
        faults.inputs[c].extraNoiseCountsRms = 2.0;
        faults.inputs[c].codeBitsHigh = 1;
        if (c % 2 == 0) {
            faults.shorts[c] = true;
        }
    }
    GenerateBlocks(state, &faults);
}
BENCHMARK(BM_GenerateBlock16x100kBroken)->Unit(benchmark::kMillisecond);

// The whole path through the boundary: start, fill on the virtual clock, fetch counts and volts.
void BM_AcquireAndFetch16x100k(benchmark::State& state) {
    namespace V = VnsrLib;
    namespace SrId = V::SrId;
    V::DeterministicPump pump;
    TrxSim::SimulatedDriver driver(pump);
    V::VantrelSR& sr = driver.ServiceRequest();
    auto set = [&](V::DispatchId id, std::int16_t v) { sr.SetProperty(id, V::Value(v)); };
    sr.SetProperty(SrId::Req_DLL_name, V::Value("TRX5520"));
    set(SrId::DeviceNumber, 0);
    set(SrId::Subsystem, V::SubsystemCode::AnalogInput);
    set(SrId::Mode, V::ModeCode::Dma);
    set(SrId::Operation, V::OperationCode::Start);
    set(SrId::TimingEventKind, V::TimingEvent::InternalRate);
    sr.SetProperty(SrId::RatePeriod, V::Value(std::int32_t{160}));  // 62.5 kHz x 16
    set(SrId::StartEventKind, V::StartEvent::OnCommand);
    set(SrId::StopEventKind, V::StopEvent::BufferedInput);
    set(SrId::ChannelCount, kChannels);
    for (std::int16_t i = 0; i < kChannels; ++i) {
        std::int16_t channel = i;
        sr.SetChannelListEntry(i, channel);
        sr.SetGainCodeListEntry(i, static_cast<std::int16_t>(i % TrxSim::GainCodeCount));
    }
    std::int32_t count = static_cast<std::int32_t>(kScans) * kChannels;
    sr.SetProperty(SrId::BufferSamples, V::Value(static_cast<float>(count)));
    set(SrId::BufferCount, 1);
    set(SrId::BufferNotify, 1);
    set(SrId::RequestStyle, V::RequestStyleCode::Buffered);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(count));
    std::vector<double> volts(static_cast<std::size_t>(count));
    for (auto _ : state) {
        sr.Refresh();
        pump.RunUntilIdle();
        std::int16_t index = 0;
        benchmark::DoNotOptimize(sr.BufferToArray(index, 0, count, std::span<std::int32_t>(counts),
                                                  V::ConversionKind::Counts, 0.0f, 0.0f));
        benchmark::DoNotOptimize(sr.BufferToArray(index, 0, count, std::span<double>(volts),
                                                  V::ConversionKind::Volts, 0.0f, 0.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AcquireAndFetch16x100k)->Unit(benchmark::kMillisecond);

}  // namespace
