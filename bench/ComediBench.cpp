// The Comedi backend's block path: 16 channels x 100,000 samples read from the device file and
// turned into counts and volts must take well under the 20 ms the window can spare. The device
// here hands over a ready block at once, so the time is the backend's own.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <sstream>
#include <vector>

#include "comedi/ComediDriver.h"
#include "component/DeterministicPump.h"
#include "component/DispatchIds.h"

namespace {

namespace C = ComediBackend;

// Times one acquisition of 1,600,000 samples through ComediDriver, then two fetches of it, once as
// counts and once as volts. OneDevice gives the driver a ReadyBlock, which keeps its samples in
// memory, so no hardware sets the pace. Each pass starts with Refresh and lets the pump run until
// idle before the fetches read the buffer. Starting a command rewinds the stream, which lets the
// same block serve the next pass.
constexpr std::int64_t kScans = 100000;
constexpr int kChannels = 16;

// One analog input that takes commands; its stream is the same ready block every time.
class ReadyBlock final : public C::ComediCalls {
  public:
    ReadyBlock() : stream_(static_cast<std::size_t>(kScans * kChannels) * 2) {
        for (std::size_t i = 0; i < stream_.size() / 2; ++i) {
            // 7919 is odd, so the low 16 bits run through all 65536 codes before one repeats;
            // sample 9 gets 71271 - 65536 = 5735. The conversion therefore sees the full code
            // range.
            const auto code = static_cast<std::uint16_t>(i * 7919u);
            std::memcpy(stream_.data() + 2 * i, &code, 2);
        }
    }
    int Close() override { return 0; }
    std::string BoardName() override { return "bench"; }
    int SubdeviceCount() override { return 1; }
    int SubdeviceType(unsigned) override { return C::SubdeviceType::AnalogInput; }
    int SubdeviceFlags(unsigned) override {
        // The large-sample flag stays unset, which in Comedi means 16-bit samples. That must agree
        // with the two bytes per code in the stream and with MaxData's 65535.
        return static_cast<int>(C::SubdeviceFlag::CmdRead | C::SubdeviceFlag::Ground);
    }
    int ReadSubdevice() override { return 0; }
    int ChannelCount(unsigned) override { return kChannels; }
    unsigned MaxData(unsigned, unsigned) override { return 65535; }
    int RangeCount(unsigned, unsigned) override { return 1; }
    std::optional<C::Range> GetRange(unsigned, unsigned, unsigned) override {
        return C::Range{-10.0, 10.0};
    }
    int GetCmdSrcMask(unsigned, C::Command& c) override {
        c.scan_begin_src = C::Trig::Timer;
        c.convert_src = C::Trig::Timer;
        return 0;
    }
    int GetCmdGenericTimed(unsigned s, C::Command& c, unsigned len, unsigned period) override {
        // Clears whatever the caller had in the command, so a channel list has to be filled in
        // after this call. The scan period is shared evenly among the channels: 16000 over 16
        // gives 1000 per conversion. The division drops any remainder, and len must not be zero.
        c = C::Command{};
        c.subdev = s;
        c.start_src = C::Trig::Now;
        c.scan_begin_src = C::Trig::Timer;
        c.scan_begin_arg = period;
        c.convert_src = C::Trig::Timer;
        c.convert_arg = period / len;
        return 0;
    }
    int CommandTest(C::Command&) override { return 0; }
    int StartCommand(C::Command&) override {
        at_ = 0;
        return 0;
    }
    int Cancel(unsigned) override { return 0; }
    int BufferSize(unsigned) override { return 1 << 22; }
    int MaxBufferSize(unsigned) override { return 1 << 22; }
    int SetBufferSize(unsigned, unsigned bytes) override { return static_cast<int>(bytes); }
    int FileDescriptor() override { return 3; }
    int MakeNonBlocking(int) override { return 0; }
    long Read(int, std::span<std::byte> into) override {
        // Copies as much as fits and moves at_ on, so a small span takes the block in several
        // reads. Once all 3,200,000 bytes are out it answers -EAGAIN, as a non-blocking device
        // with nothing ready would, until StartCommand sets at_ back to 0.
        const std::size_t n = std::min(into.size(), stream_.size() - at_);
        if (n == 0) {
            return -EAGAIN;
        }
        std::memcpy(into.data(), stream_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }
    int DataRead(unsigned, unsigned, unsigned, unsigned, unsigned&) override { return -1; }
    int DataWrite(unsigned, unsigned, unsigned, unsigned, unsigned) override { return -1; }
    int DioConfig(unsigned, unsigned, unsigned) override { return -1; }
    int DioBitfield2(unsigned, unsigned, unsigned&, unsigned) override { return -1; }
    int Errno() override { return 0; }
    std::string ErrorText(int) override { return ""; }

  private:
    std::vector<std::byte> stream_;
    std::size_t at_ = 0;
};

class OneDevice final : public C::ComediDevices {
  public:
    std::unique_ptr<C::ComediCalls> Open(const std::string&, int&, std::string&) override {
        // Every open gets its own device with its own read position, and the caller owns it.
        return std::make_unique<ReadyBlock>();
    }
};

void BM_AcquireAndFetch16x100k(benchmark::State& state) {
    namespace V = VnsrLib;
    namespace SrId = V::SrId;
    // The pump and the diagnostics stream are declared before the driver that is given them, so
    // they are destroyed after it.
    V::DeterministicPump pump;
    std::ostringstream diagnostics;
    C::ComediDriver driver(pump, std::make_unique<OneDevice>(), diagnostics);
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
    float gain = -1.0f;
    const auto code = sr.GainToCode(gain).ToInt16().value_or(0);
    for (std::int16_t i = 0; i < kChannels; ++i) {
        std::int16_t channel = i;
        sr.SetChannelListEntry(i, channel);
        sr.SetGainCodeListEntry(i, code);
    }
    std::int32_t count = static_cast<std::int32_t>(kScans) * kChannels;
    // The count travels as a float, which is exact here: 1,600,000 lies below 2^24 = 16,777,216,
    // up to which a float holds every whole number.
    sr.SetProperty(SrId::BufferSamples, V::Value(static_cast<float>(count)));
    set(SrId::BufferCount, 1);
    set(SrId::BufferNotify, 1);
    set(SrId::RequestStyle, V::RequestStyleCode::Buffered);
    // Both targets are allocated before the loop, so that the timing holds no allocation of
    // theirs.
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
    // Checked after the loop to keep it out of the timing. A non-zero code reports an error in
    // place of a time for a block that did not run.
    if (sr.GetProperty(SrId::ResultCode).ToInt32() != 0) {
        state.SkipWithError("the block did not start");
    }
    // An item is one acquired sample, counted once although each pass fetches it twice.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AcquireAndFetch16x100k)->Unit(benchmark::kMillisecond);

}  // namespace
