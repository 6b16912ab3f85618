/*
 * Turns plain descriptions of a request into the property writes, Refresh calls and buffer reads
 * that drive a simulated board. An Acquisition goes through WriteAcquisition into the control's
 * properties, Refresh hands them to the driver, the pump runs until nothing is left to do, and
 * FetchBuffer copies the samples out as counts and volts. A test initialises with OpenAndInit,
 * then writes, refreshes, checks the result code and pumps. The free request functions take the
 * control as an argument, so a test can drive a second board, while SimBoard applies them to its
 * own.
 */
#pragma once
// The simulated board on the deterministic pump, driven through the boundary the way the
// program drives it: properties written one by one with their wire types, then Refresh.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "component/DeterministicPump.h"
#include "component/DispatchIds.h"
#include "component/VantrelEvents.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/EventLog.h"

namespace SimTest {

using VnsrLib::Value;
using Clock = VnsrLib::EventPump::Clock;
namespace SrId = VnsrLib::SrId;

using TestSupport::Delivered;
using TestSupport::EventLog;

// The sign of the gain picks the kind of range: negative is bipolar, positive unipolar, so -1
// reads -10 to 10 V and 8 reads 0 to 1.25 V. The defaults make {3} a single-ended entry for
// channel 3 at +/-10 V.
struct ListEntry {
    std::int16_t channel = 0;
    float gain = -1.0f;
    std::int16_t inputMode = 0;
};

// A buffered analog-input request as the acquisition window builds it.
struct Acquisition {
    std::vector<ListEntry> list{ListEntry{}};
    float frequency = 10000.0f;   // per channel
    std::int32_t samples = 1000;  // per channel
    std::int16_t mode = VnsrLib::ModeCode::Dma;
    std::int16_t device = 0;
    bool zeroCorrection = false;
    bool trigger = false;
    std::int16_t polarity = 0;
    bool externalClock = false;
};

struct Stats {
    // rms is the deviation from the mean, so a steady level gives about 0 whatever its voltage.
    double mean = 0, rms = 0, peakToPeak = 0, min = 0, max = 0;
};

// Statistics of list entry `entry` of an interleaved block.
template <typename T>
Stats StatsOf(const std::vector<T>& data, std::size_t entries, std::size_t entry) {
    Stats s;
    std::size_t n = 0;
    s.min = 1e300;
    s.max = -1e300;
    // Entries are interleaved: with 2 entries, entry 1 is at indexes 1, 3, 5 and so on.
    for (std::size_t i = entry; i < data.size(); i += entries, ++n) {
        const double x = static_cast<double>(data[i]);
        s.mean += x;
        s.min = std::min(s.min, x);
        s.max = std::max(s.max, x);
    }
    // Needs at least one sample of the entry; with none, n is 0 and mean and rms become NaN. The
    // mean must be complete before the second pass can use it.
    s.mean /= static_cast<double>(n);
    for (std::size_t i = entry; i < data.size(); i += entries) {
        const double d = static_cast<double>(data[i]) - s.mean;
        s.rms += d * d;
    }
    s.rms = std::sqrt(s.rms / static_cast<double>(n));
    s.peakToPeak = s.max - s.min;
    return s;
}

// The parameter type fixes the wire type: a literal 0 goes out as a 16-bit integer, not as an int.
inline void Set(VnsrLib::VantrelSR& sr, VnsrLib::DispatchId id, std::int16_t v) {
    sr.SetProperty(id, Value(v));
}

// Opens the driver and initialises `device` as the program's start-up does; returns the
// result code.
inline std::int32_t OpenAndInit(VnsrLib::VantrelSR& sr, std::int16_t device = 0) {
    namespace V = VnsrLib;
    sr.SetProperty(SrId::Req_DLL_name, Value("TRX5520"));
    Set(sr, SrId::DeviceNumber, device);
    Set(sr, SrId::Subsystem, V::SubsystemCode::Device);
    Set(sr, SrId::Mode, V::ModeCode::DeviceLevel);
    Set(sr, SrId::Operation, V::OperationCode::InitDevice);
    Set(sr, SrId::StartEventKind, V::StartEvent::None);
    Set(sr, SrId::StopEventKind, V::StopEvent::None);
    Set(sr, SrId::TimingEventKind, V::TimingEvent::None);
    Set(sr, SrId::ChannelCount, 0);
    sr.SetProperty(SrId::BufferSamples, Value(0.0f));
    Set(sr, SrId::BufferCount, 0);
    Set(sr, SrId::BufferNotify, 0);
    sr.Refresh();
    // -999 stands for a result that does not convert to an integer; being non-zero, it fails a
    // check for success.
    return sr.GetProperty(SrId::ResultCode).ToInt32().value_or(-999);
}

// Packs gain and input mode into one word. A gain the board lacks gives -1, which is carried on
// without a check so that the board can refuse it: gain 3 in mode 2 becomes -1 plus two mode
// steps, 8191.
inline std::int16_t GainCodeWord(VnsrLib::VantrelSR& sr, float gain, std::int16_t inputMode) {
    const auto code = sr.GainToCode(gain).ToInt16().value_or(-1);
    return static_cast<std::int16_t>(code + inputMode * VnsrLib::InputModeStep);
}

inline void WriteAcquisition(VnsrLib::VantrelSR& sr, const Acquisition& a) {
    namespace V = VnsrLib;
    // Writes the complete request each time, so a control used before keeps nothing that this one
    // relies on. Only the trigger and clock settings are skipped when unused, and the event kinds
    // written below then select neither. Refresh is left to the caller, who may first overwrite
    // single properties.
    Set(sr, SrId::ZeroCorrection,
        a.zeroCorrection ? V::ZeroCorrectionCode::On : V::ZeroCorrectionCode::Off);
    Set(sr, SrId::DeviceNumber, a.device);
    Set(sr, SrId::Subsystem, V::SubsystemCode::AnalogInput);
    Set(sr, SrId::Mode, a.mode);
    Set(sr, SrId::Operation, V::OperationCode::Start);
    Set(sr, SrId::TimingEventKind, V::TimingEvent::InternalRate);
    Set(sr, SrId::RateA, V::RateSetting::A);
    Set(sr, SrId::RateB, V::RateSetting::B);
    Set(sr, SrId::RateC, V::RateSetting::C);
    Set(sr, SrId::RateD, V::RateSetting::D);
    const float period = 1.0f / a.frequency;
    const auto tics = sr.SecondsToTics(V::TicsBase, period).ToInt32().value_or(0);
    sr.SetProperty(SrId::RatePeriod, Value(tics));
    Set(sr, SrId::StartEventKind, V::StartEvent::OnCommand);
    Set(sr, SrId::StopEventKind, V::StopEvent::BufferedInput);
    Set(sr, SrId::ChannelListKind, V::ChannelListKindDefault);
    const auto n = static_cast<std::int16_t>(a.list.size());
    Set(sr, SrId::ChannelCount, n);
    Set(sr, SrId::StartChannel, 0);
    Set(sr, SrId::StopChannel, 0);
    Set(sr, SrId::StartGainCode, 0);
    Set(sr, SrId::StopGainCode, 0);
    for (std::int16_t i = 0; i < n; ++i) {
        const ListEntry& e = a.list[static_cast<std::size_t>(i)];
        std::int16_t channel = e.channel;
        sr.SetChannelListEntry(i, channel);
        sr.SetGainCodeListEntry(i, GainCodeWord(sr, e.gain, e.inputMode));
    }
    // Total over the list, sent as a float: 3 entries of 1,000 samples give 3,000. Whole numbers
    // are exact in a float up to 16,777,216, the largest buffer.
    sr.SetProperty(SrId::BufferSamples,
                   Value(static_cast<float>(n) * static_cast<float>(a.samples)));
    Set(sr, SrId::BufferCount, 1);
    Set(sr, SrId::BufferNotify, 1);
    Set(sr, SrId::RequestStyle, V::RequestStyleCode::Buffered);
    // Must come after the OnCommand write above, which it replaces.
    if (a.trigger) {
        Set(sr, SrId::StartEventKind, V::StartEvent::DigitalTrigger);
        Set(sr, SrId::TriggerA, V::TriggerSetting::A);
        Set(sr, SrId::TriggerC, V::TriggerSetting::C);
        Set(sr, SrId::TriggerB, V::TriggerSetting::B);
        Set(sr, SrId::TriggerPolarity, a.polarity);
    }
    // Replaces TimingEventKind in the same way but leaves RatePeriod, so the board still sees the
    // nominal rate.
    if (a.externalClock) {
        Set(sr, SrId::TimingEventKind, V::TimingEvent::ExternalClock);
        Set(sr, SrId::ClockA, V::ClockSetting::A);
        Set(sr, SrId::ClockC, V::ClockSetting::C);
        Set(sr, SrId::ClockB, V::ClockSetting::B);
        Set(sr, SrId::ClockD, V::ClockSetting::D);
    }
}

// A single-value request; `value` is written as IoValue when given (outputs).
inline void WriteSingleValue(VnsrLib::VantrelSR& sr, std::int16_t subsystem, std::int16_t channel,
                             std::int16_t gainCodeWord, const Value* value = nullptr,
                             std::int16_t device = 0) {
    namespace V = VnsrLib;
    Set(sr, SrId::DeviceNumber, device);
    Set(sr, SrId::Subsystem, subsystem);
    Set(sr, SrId::Mode, V::ModeCode::Polled);
    Set(sr, SrId::Operation, V::OperationCode::Start);
    Set(sr, SrId::TimingEventKind, V::TimingEvent::None);
    Set(sr, SrId::StartEventKind, V::StartEvent::None);
    Set(sr, SrId::StopEventKind, V::StopEvent::None);
    Set(sr, SrId::ChannelListKind, V::ChannelListKindDefault);
    // One channel as both start and stop takes the place of the channel list, and the buffer
    // properties are 0 because the value travels in IoValue.
    Set(sr, SrId::ChannelCount, 1);
    Set(sr, SrId::StartChannel, channel);
    Set(sr, SrId::StopChannel, channel);
    Set(sr, SrId::StartGainCode, gainCodeWord);
    sr.SetProperty(SrId::BufferSamples, Value(0.0f));
    Set(sr, SrId::BufferCount, 0);
    Set(sr, SrId::BufferNotify, 0);
    Set(sr, SrId::RequestStyle, V::RequestStyleCode::SingleValue);
    if (value != nullptr) {
        sr.SetProperty(SrId::IoValue, *value);
    }
}

// Reads `count` counts of buffer `index`; empty when BufferToArray refuses.
inline std::vector<std::int32_t> FetchCounts(VnsrLib::VantrelSR& sr, std::int32_t count,
                                             std::int16_t index = 0) {
    // `count` must not be negative, as the cast would turn it into a huge size.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(count));
    const auto r = sr.BufferToArray(index, 0, count, std::span<std::int32_t>(counts),
                                    VnsrLib::ConversionKind::Counts, 0.0f, 0.0f);
    return r == Value(VnsrLib::BufferToArraySuccess) ? counts : std::vector<std::int32_t>{};
}

// Members are built in the order declared and destroyed in reverse. The driver is given the pump,
// and its control the log as event sink, so both come before the driver and outlive it; sr and ldd
// refer to what the driver hands out and come after. Changing the order breaks this.
class SimBoard : public ::testing::Test {
  protected:
    explicit SimBoard(TrxSim::SimConfig config = {})
        : driver_(std::make_unique<TrxSim::SimulatedDriver>(pump, std::move(config))),
          sr(driver_->ServiceRequest()),
          ldd(driver_->DeviceDescriptor()) {
        sr.SetEventSink(&log);
    }

    VnsrLib::DeterministicPump pump;
    // True while the fixture's own Refresh or OpenAndInit runs; a direct sr.Refresh() does not set
    // it.
    bool insideRefresh = false;
    EventLog log{pump, insideRefresh};
    std::unique_ptr<TrxSim::SimulatedDriver> driver_;
    VnsrLib::VantrelSR& sr;
    VnsrLib::VantrelLDD& ldd;

    // This member and its namesakes below hide the free functions, hence the SimTest:: in their
    // bodies.
    void Set(VnsrLib::DispatchId id, std::int16_t v) { SimTest::Set(sr, id, v); }

    void Refresh() {
        insideRefresh = true;
        sr.Refresh();
        insideRefresh = false;
    }
    std::int32_t ResultCode() { return sr.GetProperty(SrId::ResultCode).ToInt32().value_or(-999); }
    std::string ResultText() { return sr.GetProperty(SrId::ResultText).AsString(); }

    std::int32_t OpenAndInit(std::int16_t device = 0) {
        insideRefresh = true;
        const auto rc = SimTest::OpenAndInit(sr, device);
        insideRefresh = false;
        return rc;
    }
    std::int16_t GainCodeWord(float gain, std::int16_t inputMode) {
        return SimTest::GainCodeWord(sr, gain, inputMode);
    }
    void WriteAcquisition(const Acquisition& a) { SimTest::WriteAcquisition(sr, a); }
    void WriteSingleValue(std::int16_t subsystem, std::int16_t channel, std::int16_t gainCodeWord,
                          const Value* value = nullptr, std::int16_t device = 0) {
        SimTest::WriteSingleValue(sr, subsystem, channel, gainCodeWord, value, device);
    }

    // Sets analog output `output` to `code` in the range of `gain`; returns the result code.
    std::int32_t SetOutput(std::int16_t output, double code, float gain = -1.0f) {
        const Value v(code);
        WriteSingleValue(VnsrLib::SubsystemCode::AnalogOutput, output, GainCodeWord(gain, 0), &v);
        Refresh();
        return ResultCode();
    }

    std::int32_t WritePort(std::int16_t port, double value) {
        const Value v(value);
        WriteSingleValue(VnsrLib::SubsystemCode::DigitalOutput, port, 0, &v);
        Refresh();
        return ResultCode();
    }

    // Reads digital input `port` as the program does: Refresh, then Subsystem and IoValue.
    std::int32_t ReadPort(std::int16_t port) {
        WriteSingleValue(VnsrLib::SubsystemCode::DigitalInput, port, 0);
        Refresh();
        EXPECT_EQ(sr.GetProperty(SrId::Subsystem), Value(std::int32_t{3}));
        return sr.GetProperty(SrId::IoValue).ToInt32().value_or(-999);
    }

    // Starts `a` and expects the start to be accepted.
    void Start(const Acquisition& a) {
        WriteAcquisition(a);
        Refresh();
        // gtest allows ASSERT only in functions returning void. A failure leaves Start, not the
        // test that called it.
        ASSERT_EQ(ResultCode(), 0) << ResultText();
    }

    // counts[i] and volts[i] are the same sample in two units, interleaved in the order of the
    // channel list.
    struct Block {
        std::vector<std::int32_t> counts;
        std::vector<double> volts;
    };

    // The filled buffer as the program fetches it: counts first, then volts.
    // `count` defaults to BufferSamples as the request reads back.
    Block FetchBuffer(std::int32_t count = -1) {
        std::int16_t index = 0;
        if (count < 0) {
            count = sr.GetProperty(SrId::BufferSamples).ToInt32().value_or(0);
        }
        Block b;
        b.counts.assign(static_cast<std::size_t>(count), 0);
        b.volts.assign(static_cast<std::size_t>(count), 0.0);
        const auto rc = sr.BufferToArray(index, 0, count, std::span<std::int32_t>(b.counts),
                                         VnsrLib::ConversionKind::Counts, 0.0f, 0.0f);
        EXPECT_EQ(rc, Value(VnsrLib::BufferToArraySuccess));
        const auto rv = sr.BufferToArray(index, 0, count, std::span<double>(b.volts),
                                         VnsrLib::ConversionKind::Volts, 0.0f, 0.0f);
        EXPECT_EQ(rv, Value(VnsrLib::BufferToArraySuccess));
        return b;
    }

    // Runs `a` to its end and returns its buffer.
    Block Acquire(const Acquisition& a) {
        Start(a);
        pump.RunUntilIdle();
        // Finds an event from an earlier run too, so clear log.events before a second Acquire in
        // one test.
        EXPECT_NE(log.Find("BufferReady"), nullptr);
        return FetchBuffer();
    }
};

}  // namespace SimTest
