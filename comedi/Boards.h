#pragma once
// The opened device files by device number (device n is /dev/comedi<n>), each with the layout
// the backend reads from it once: its subdevices, the one that streams analog input, and its
// digital ports.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comedi/ComediCalls.h"
#include "comedi/ResultTable.h"

namespace ComediBackend {

inline constexpr const char* DefaultDevicePrefix = "/dev/comedi";
// The device files a Comedi kernel makes at most (its board minors), /dev/comedi0 to 47.
inline constexpr std::int32_t DeviceFileCount = 48;

struct SubdeviceInfo {
    unsigned index = 0;
    int type = SubdeviceType::Unused;
    unsigned flags = 0;
    unsigned channels = 0;
};

// Digital port n: the n-th group of eight channels of the digital subdevices, in subdevice
// order; a subdevice's last group may be narrower.
struct DigitalPort {
    unsigned subdevice = 0;
    unsigned baseChannel = 0;
    unsigned width = 8;
    bool configurable = false;  // a DIO subdevice: lines are set to output before a write
};
inline constexpr unsigned PortWidth = 8;

class OpenBoard {
  public:
    OpenBoard(int number, std::string path, std::unique_ptr<ComediCalls> calls, int fd);
    ~OpenBoard();
    OpenBoard(const OpenBoard&) = delete;
    OpenBoard& operator=(const OpenBoard&) = delete;

    ComediCalls& Calls() { return *calls_; }
    int Number() const { return number_; }
    const std::string& Path() const { return path_; }
    const std::string& Name() const { return name_; }
    int Fd() const { return fd_; }

    const std::vector<SubdeviceInfo>& Subdevices() const { return subdevices_; }
    const SubdeviceInfo* FirstOfType(int type) const;
    // The analog-input subdevice whose commands fill the read stream; nothing when the analog
    // input takes no commands.
    const SubdeviceInfo* AcquisitionSubdevice() const;
    // The analog input used for single values: the acquisition subdevice, or the first one.
    const SubdeviceInfo* AnalogInput() const;
    // Subsystem bits: 0 the device, 1 analog input, 2 analog output, 3 digital input (a DI or
    // DIO subdevice), 4 digital output (DO or DIO), 5 a counter or timer.
    std::int32_t SubsystemMask() const;

    const std::vector<DigitalPort>& InputPorts() const { return inputPorts_; }
    const std::vector<DigitalPort>& OutputPorts() const { return outputPorts_; }
    // A DIO line is configured as an output once, before its first write.
    bool IsOutputLine(unsigned subdevice, unsigned channel) const;
    void MarkOutputLine(unsigned subdevice, unsigned channel);

    // "comedi_test", for texts.
    std::string Label() const { return name_.empty() ? path_ : name_; }

    // Closes the device file; the board is unusable afterwards.
    void Close();

  private:
    int number_;
    std::string path_;
    std::unique_ptr<ComediCalls> calls_;
    int fd_;
    std::string name_;
    std::vector<SubdeviceInfo> subdevices_;
    int readSubdevice_ = -1;
    std::vector<DigitalPort> inputPorts_;
    std::vector<DigitalPort> outputPorts_;
    std::set<std::pair<unsigned, unsigned>> outputLines_;
    bool closed_ = false;
};

class Boards {
  public:
    // `devices` may be null (a build without Comedi): then the driver never opens.
    Boards(ComediDevices* devices, std::string devicePrefix, std::ostream& diagnostics);
    ~Boards();

    bool HasDevices() const { return devices_ != nullptr; }
    std::string PathOf(std::int32_t number) const;

    // The board of device `number`, opening its file when it is not open. On failure nothing,
    // with the refusal in `failure`; the system's reason also goes to the diagnostics.
    OpenBoard* Open(std::int32_t number, Outcome& failure);
    // An opened board, or nothing.
    OpenBoard* Find(std::int32_t number);
    void CloseAll();

    std::ostream& Diagnostics() { return diagnostics_; }

  private:
    // The other device files that have a board, for the message of one that has none.
    std::string AttachedElsewhere(std::int32_t number);

    ComediDevices* devices_;
    std::string prefix_;
    std::ostream& diagnostics_;
    std::map<std::int32_t, std::unique_ptr<OpenBoard>> open_;
};

// The board's device number, for texts.
inline std::string DeviceNumber(const OpenBoard& board) {
    return Int(board.Number());
}

// A library call on `board` that failed, with the system's reason.
Outcome CallFailed(OpenBoard& board, const char* call);

}  // namespace ComediBackend
