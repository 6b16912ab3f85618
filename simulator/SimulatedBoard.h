/*
 * Answers the shared control's backend calls from one Installation, which holds the devices, the
 * configuration and the board's clock. Single reads and writes finish within their call, while a
 * block stays in running_ from StartBlock until EndBlock or CancelBlock.
 */
#pragma once
// The simulated TRX-5520 behind the shared controls: what it installs, its refusals, the running
// acquisition and its single values. The request, its events and the buffer are the shared
// control's (component/ServiceRequestControl).

#include <cstdint>
#include <optional>
#include <string>

#include "component/Backend.h"
#include "component/BlockFeed.h"
#include "simulator/AcquisitionTiming.h"
#include "simulator/Installation.h"
#include "simulator/ReadTypes.h"
#include "simulator/RequestCheck.h"
#include "simulator/ResultTable.h"

namespace TrxSim {

class SimulatedBoard final : public VnsrLib::Backend {
  public:
    SimulatedBoard(VnsrLib::EventPump& pump, SimConfig config)
        : installation_(pump, std::move(config)) {}

    bool DriverOpens(const std::string& name) override { return installation_.DriverOpens(name); }
    std::optional<Outcome> OpenDevice(std::int32_t number, VnsrLib::DeviceFacts& facts) override;
    std::optional<VnsrLib::DeviceDescription> Describe(std::int32_t number) override;
    // Closing changes nothing here: output levels, port values and a running block stay as they
    // are.
    void CloseDevices() override {}
    // Translates a result shared by all backends into this board's own code before building the
    // outcome.
    Outcome Report(VnsrLib::SharedResult result, std::initializer_list<std::string> args) override {
        return MakeOutcome(VnsrLib::ResultOf<Result>(result), args);
    }

    VnsrLib::Value GainToCode(float& gain) override;
    VnsrLib::Value SecondsToTics(std::int16_t base, float seconds) override;

    Outcome StartBlock(const RequestCopy& request, VnsrLib::BlockFeed& feed) override;
    void CancelBlock() override;

    Outcome ReadAnalogInput(const RequestCopy& request, VnsrLib::ReadBack& read) override;
    Outcome WriteAnalogOutput(const RequestCopy& request) override;
    Outcome ReadDigitalInput(const RequestCopy& request, VnsrLib::ReadBack& read) override;
    Outcome WriteDigitalOutput(const RequestCopy& request) override;

  private:
    // What StartBlock settles and EndBlock needs later. The device and the feed are borrowed, so
    // both must outlive the block.
    struct Acquisition {
        AcquisitionSetup setup;
        InstalledDevice* device = nullptr;
        VnsrLib::BlockFeed* feed = nullptr;
        std::int64_t firstConversionNs = 0;  // board time
        double timeBaseRatio = 1.0;          // of the clock that paces the scans
        BlockTiming timing;
        bool injectedFault = false;
    };

    Installation installation_;
    // Empty when no block is running.
    std::optional<Acquisition> running_;
    // Counts over all devices for the life of the board.
    std::int64_t blocksFilled_ = 0;
    // Never reset, so at most one overrun is injected.
    bool faultInjected_ = false;

    void EndBlock();
    bool RunningOn(const InstalledDevice& device) const;
    void SettleOutputs(InstalledDevice& device);
};

}  // namespace TrxSim
