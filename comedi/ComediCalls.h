#pragma once
// The seam between the backend and a Comedi device: every call the backend makes, as an
// interface. ComediLibrary.cpp implements it on comedilib, one library call per method; tests
// put a fake board behind it. Nothing here needs comedilib's headers: the constants the backend
// uses are written out with comedi.h's values, and ComediLibrary.cpp checks each against it.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ComediBackend {

// Subdevice types (comedi_get_subdevice_type).
namespace SubdeviceType {
inline constexpr int Unused = 0;
inline constexpr int AnalogInput = 1;
inline constexpr int AnalogOutput = 2;
inline constexpr int DigitalInput = 3;
inline constexpr int DigitalOutput = 4;
inline constexpr int DigitalIO = 5;
inline constexpr int Counter = 6;
inline constexpr int Timer = 7;
}  // namespace SubdeviceType

// Subdevice flags (comedi_get_subdevice_flags).
namespace SubdeviceFlag {
inline constexpr unsigned Busy = 0x0001;
inline constexpr unsigned CmdRead = 0x8000;  // takes input commands
inline constexpr unsigned Ground = 0x00100000;
inline constexpr unsigned Common = 0x00200000;
inline constexpr unsigned Diff = 0x00400000;
inline constexpr unsigned LSampl = 0x10000000;  // 32-bit samples in the read stream
}  // namespace SubdeviceFlag

// Trigger sources of a command (TRIG_...).
namespace Trig {
inline constexpr unsigned None = 0x01;
inline constexpr unsigned Now = 0x02;
inline constexpr unsigned Follow = 0x04;
inline constexpr unsigned Timer = 0x10;
inline constexpr unsigned Count = 0x20;
inline constexpr unsigned Ext = 0x40;
inline constexpr unsigned Int = 0x80;
}  // namespace Trig

// Analog references (AREF_...).
namespace Aref {
inline constexpr unsigned Ground = 0;
inline constexpr unsigned Common = 1;
inline constexpr unsigned Diff = 2;
}  // namespace Aref

// Flags in an external source's argument: edge-sensitive, and the inverted (falling) edge.
inline constexpr unsigned CrEdge = 0x40000000;
inline constexpr unsigned CrInvert = 0x80000000;

// Digital line directions (comedi_dio_config).
inline constexpr unsigned DioInput = 0;
inline constexpr unsigned DioOutput = 1;

// Range units (comedi_range.unit).
inline constexpr unsigned UnitVolt = 0;

// CR_PACK: channel in bits 0-15, range index in 16-23, analog reference in 24-25.
constexpr unsigned PackChannel(unsigned channel, unsigned range, unsigned aref) {
    return ((aref & 0x3u) << 24) | ((range & 0xFFu) << 16) | (channel & 0xFFFFu);
}
constexpr unsigned ChannelOf(unsigned packed) {
    return packed & 0xFFFFu;
}
constexpr unsigned RangeOf(unsigned packed) {
    return (packed >> 16) & 0xFFu;
}
constexpr unsigned ArefOf(unsigned packed) {
    return (packed >> 24) & 0x3u;
}

struct Range {
    double min = 0.0;
    double max = 0.0;
    unsigned unit = UnitVolt;
    bool operator==(const Range&) const = default;
};

// comedi_cmd, with the channel list it points to held here.
struct Command {
    unsigned subdev = 0;
    unsigned flags = 0;
    unsigned start_src = 0;
    unsigned start_arg = 0;
    unsigned scan_begin_src = 0;
    unsigned scan_begin_arg = 0;
    unsigned convert_src = 0;
    unsigned convert_arg = 0;
    unsigned scan_end_src = 0;
    unsigned scan_end_arg = 0;
    unsigned stop_src = 0;
    unsigned stop_arg = 0;
    std::vector<unsigned> chanlist;
    bool operator==(const Command&) const = default;
};

// One opened device file. Each method is one comedilib call (the read of the data stream and
// the switch to non-blocking reads are one POSIX call each) and returns what that call returns;
// after a failure Errno() says why.
class ComediCalls {
  public:
    virtual ~ComediCalls() = default;

    virtual int Close() = 0;                             // comedi_close
    virtual std::string BoardName() = 0;                 // comedi_get_board_name ("" for NULL)
    virtual int SubdeviceCount() = 0;                    // comedi_get_n_subdevices
    virtual int SubdeviceType(unsigned subdevice) = 0;   // comedi_get_subdevice_type
    virtual int SubdeviceFlags(unsigned subdevice) = 0;  // comedi_get_subdevice_flags
    virtual int ReadSubdevice() = 0;                     // comedi_get_read_subdevice
    virtual int ChannelCount(unsigned subdevice) = 0;    // comedi_get_n_channels
    // comedi_get_maxdata: 0 on failure.
    virtual unsigned MaxData(unsigned subdevice, unsigned channel) = 0;
    virtual int RangeCount(unsigned subdevice, unsigned channel) = 0;  // comedi_get_n_ranges
    // comedi_get_range: nothing for NULL.
    virtual std::optional<Range> GetRange(unsigned subdevice, unsigned channel, unsigned range) = 0;

    // comedi_get_cmd_src_mask: fills each source of `command` with every trigger the subdevice
    // takes there.
    virtual int GetCmdSrcMask(unsigned subdevice, Command& command) = 0;
    // comedi_get_cmd_generic_timed: fills `command` (without its channel list).
    virtual int GetCmdGenericTimed(unsigned subdevice, Command& command, unsigned chanlistLength,
                                   unsigned scanPeriodNs) = 0;
    virtual int CommandTest(Command& command) = 0;   // comedi_command_test (may adjust it)
    virtual int StartCommand(Command& command) = 0;  // comedi_command
    virtual int Cancel(unsigned subdevice) = 0;      // comedi_cancel

    // The kernel's buffer of a subdevice's data stream, in bytes: comedi_get_buffer_size,
    // comedi_get_max_buffer_size, and comedi_set_buffer_size (which returns the size it made,
    // whole pages).
    virtual int BufferSize(unsigned subdevice) = 0;
    virtual int MaxBufferSize(unsigned subdevice) = 0;
    virtual int SetBufferSize(unsigned subdevice, unsigned bytes) = 0;

    virtual int FileDescriptor() = 0;  // comedi_fileno
    // fcntl(fd, F_SETFL, O_NONBLOCK): 0, or -errno.
    virtual int MakeNonBlocking(int fd) = 0;
    // read(2) of the data stream: bytes read, 0 at the end of the command, or -errno
    // (-EAGAIN: nothing yet; -EPIPE: the buffer overflowed and data were lost).
    virtual long Read(int fd, std::span<std::byte> into) = 0;

    // comedi_data_read, comedi_data_write.
    virtual int DataRead(unsigned subdevice, unsigned channel, unsigned range, unsigned aref,
                         unsigned& data) = 0;
    virtual int DataWrite(unsigned subdevice, unsigned channel, unsigned range, unsigned aref,
                          unsigned data) = 0;
    virtual int DioConfig(unsigned subdevice, unsigned channel, unsigned direction) = 0;
    // comedi_dio_bitfield2: bit 0 of `writeMask` and `bits` is `baseChannel`.
    virtual int DioBitfield2(unsigned subdevice, unsigned writeMask, unsigned& bits,
                             unsigned baseChannel) = 0;

    virtual int Errno() = 0;                       // comedi_errno
    virtual std::string ErrorText(int error) = 0;  // comedi_strerror
};

// Opens device files.
class ComediDevices {
  public:
    virtual ~ComediDevices() = default;
    // comedi_open: nothing on failure, with the reason in `error` and `errorText`.
    virtual std::unique_ptr<ComediCalls> Open(const std::string& path, int& error,
                                              std::string& errorText) = 0;
};

}  // namespace ComediBackend
