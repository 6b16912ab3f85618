/*
 * Turns a board name into a driver or into a list of device numbers, with one small adapter class
 * per backend. Each adapter owns its backend's driver and hands out references to the two controls
 * inside it, so those references are good only while the caller keeps the adapter. Names are
 * compared as exact, case-sensitive text, and both functions need a branch for a new backend.
 */
#include "app/BoardChoice.h"

#include <filesystem>
#include <ostream>

#include "comedi/ComediDriver.h"
#include "comedi/LibraryDevices.h"
#include "component/MessageText.h"
#include "simulator/SimulatedDriver.h"

namespace NulbaseApp {

namespace {

class SimBoard final : public BoardDriver {
  public:
    // The environment is read here and again in CandidateDevices, so the two agree on the devices
    // only while it stays unchanged.
    SimBoard(VnsrLib::EventPump& pump, std::ostream& err)
        : driver_(pump, TrxSim::SimConfigFromEnvironment(err)) {}
    VnsrLib::VantrelSR& ServiceRequest() override { return driver_.ServiceRequest(); }
    VnsrLib::VantrelLDD& DeviceDescriptor() override { return driver_.DeviceDescriptor(); }

  private:
    TrxSim::SimulatedDriver driver_;
};

class ComediBoard final : public BoardDriver {
  public:
    ComediBoard(VnsrLib::EventPump& pump, std::ostream& err, const BoardOptions& options)
        : driver_(pump, ComediBackend::LibraryDevices(), err, options.comediDevicePrefix) {}
    VnsrLib::VantrelSR& ServiceRequest() override { return driver_.ServiceRequest(); }
    VnsrLib::VantrelLDD& DeviceDescriptor() override { return driver_.DeviceDescriptor(); }

  private:
    ComediBackend::ComediDriver driver_;
};

}  // namespace

std::unique_ptr<BoardDriver> MakeBoardDriver(std::string_view board, VnsrLib::EventPump& pump,
                                             std::ostream& err, BoardOptions options) {
    if (board == "sim") {
        return std::make_unique<SimBoard>(pump, err);
    }
    if (board == "comedi") {
        if (!ComediBackend::BuiltWithComedi()) {
            err << "nulbase: --board comedi: this nulbase was built without Comedi (no "
                   "comedilib at build time), so the driver does not open\n";
        }
        return std::make_unique<ComediBoard>(pump, err, options);
    }
    err << "nulbase: unknown board " << VnsrLib::QuotedForMessage(board)
        << "; use --board sim (the simulated TRX-5520) or --board comedi (real boards through "
           "Comedi)\n";
    return nullptr;
}

std::vector<std::int16_t> CandidateDevices(std::string_view board, std::ostream& err,
                                           const BoardOptions& options) {
    std::vector<std::int16_t> numbers;
    if (board == "sim") {
        for (const TrxSim::SimDevice& d : TrxSim::SimConfigFromEnvironment(err).devices) {
            numbers.push_back(d.number);
        }
    } else if (board == "comedi") {
        // The kernel makes 16 device files unless told otherwise.
        constexpr std::int16_t kComediDeviceFiles = 16;
        // With the default prefix this tries /dev/comedi0 to /dev/comedi15; gaps are skipped and
        // the result stays in ascending order.
        for (std::int16_t n = 0; n < kComediDeviceFiles; ++n) {
            // With an error_code, exists() does not throw on a path it cannot examine; such a path
            // counts as absent.
            std::error_code ec;
            if (std::filesystem::exists(options.comediDevicePrefix + std::to_string(n), ec)) {
                numbers.push_back(n);
            }
        }
    }
    // An unknown name gives an empty list and no message; MakeBoardDriver is the one that
    // complains.
    return numbers;
}

}  // namespace NulbaseApp
