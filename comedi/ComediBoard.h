#pragma once
// A Comedi board behind the shared controls: the device files it opens, its refusals, the
// running command and its single values. The request, its events and the buffer are the shared
// control's (component/ServiceRequestControl).
//
// The mapping, request to Comedi:
//   Req_DLL_name "TRX5520" (or "*.DLL", any case, an optional "$")   opens the backend
//   Operation 4 (initialise), DeviceNumber n     comedi_open("/dev/comedi<n>"), kept open
//   Operation 0, Subsystem 1, RequestStyle 0     comedi_command on the analog input that feeds
//                                                the read stream (see RequestCheck.h)
//   Operation 1 (stop)                           comedi_cancel; RequestDone follows
//   Subsystem 1 / 2, single value                comedi_data_read / comedi_data_write on the
//                                                first analog input / output subdevice
//   Subsystem 3 / 4, single value, port n        comedi_dio_bitfield2 on the n-th group of eight
//                                                channels of the DI and DIO / DO and DIO
//                                                subdevices (DIO lines set to output once, with
//                                                comedi_dio_config, before the first write)
//   Req_DLL_name ""                              comedi_cancel of a running command, comedi_close
//                                                of every device
// While a command runs, the device file is read without blocking on a short periodic poll of
// the pump: BufferReady once the counted block is in, then RequestDone; a read that fails with
// EPIPE (the buffer overflowed) gives DataOverrun, then RequestDone.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comedi/Boards.h"
#include "comedi/ComediDriver.h"
#include "comedi/GainCodes.h"
#include "comedi/ReadTypes.h"
#include "comedi/RequestCheck.h"
#include "comedi/ResultTable.h"
#include "component/Backend.h"
#include "component/BlockFeed.h"

namespace ComediBackend {

class ComediBoard final : public VnsrLib::Backend {
  public:
    // `devices` may be null (a build without Comedi): then the driver never opens.
    ComediBoard(std::unique_ptr<ComediDevices> devices, std::ostream& diagnostics,
                std::string devicePrefix)
        : devices_(std::move(devices)),
          boards_(devices_.get(), std::move(devicePrefix), diagnostics) {}

    bool DriverOpens(const std::string& name) override;
    std::optional<Outcome> OpenDevice(std::int32_t number, VnsrLib::DeviceFacts& facts) override;
    // ModelName comedi_get_board_name; the DMA and interrupt resources of subsystem 1 the index
    // of the analog-input subdevice when it takes commands; every other resource -1.
    std::optional<VnsrLib::DeviceDescription> Describe(std::int32_t number) override;
    void CloseDevices() override { boards_.CloseAll(); }
    Outcome Report(VnsrLib::SharedResult result, std::initializer_list<std::string> args) override {
        return MakeOutcome(VnsrLib::ResultOf<Result>(result), args);
    }

    VnsrLib::Value GainToCode(float& gain) override { return gains_.CodeOf(gain); }
    VnsrLib::Value SecondsToTics(std::int16_t base, float seconds) override {
        return ComediBackend::SecondsToTics(base, seconds);
    }

    // Single values, in SingleValues.cpp.
    Outcome ReadAnalogInput(const RequestCopy& request, VnsrLib::ReadBack& read) override;
    Outcome WriteAnalogOutput(const RequestCopy& request) override;
    Outcome ReadDigitalInput(const RequestCopy& request, VnsrLib::ReadBack& read) override;
    Outcome WriteDigitalOutput(const RequestCopy& request) override;

    // The block.
    Outcome StartBlock(const RequestCopy& request, VnsrLib::BlockFeed& feed) override;
    void CancelBlock() override;

  private:
    struct Running {
        OpenBoard* board = nullptr;
        VnsrLib::BlockFeed* feed = nullptr;
        AcquisitionPlan plan;
        std::vector<std::byte> raw;
        std::size_t bytesIn = 0;
    };

    std::unique_ptr<ComediDevices> devices_;  // first: the boards use it until they go
    Boards boards_;
    GainCodes gains_;
    std::optional<Running> running_;

    void Poll();
    void FinishBlock();
};

}  // namespace ComediBackend
