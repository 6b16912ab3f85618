// The one file that calls comedilib: each method is one call, passed through as it returns.
// Everything that decides anything is elsewhere, behind ComediCalls.
#include <comedilib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "comedi/ComediCalls.h"
#include "comedi/LibraryDevices.h"

namespace ComediBackend {

// The constants the rest of the backend writes out must be comedilib's own.
static_assert(SubdeviceType::Unused == COMEDI_SUBD_UNUSED);
static_assert(SubdeviceType::AnalogInput == COMEDI_SUBD_AI);
static_assert(SubdeviceType::AnalogOutput == COMEDI_SUBD_AO);
static_assert(SubdeviceType::DigitalInput == COMEDI_SUBD_DI);
static_assert(SubdeviceType::DigitalOutput == COMEDI_SUBD_DO);
static_assert(SubdeviceType::DigitalIO == COMEDI_SUBD_DIO);
static_assert(SubdeviceType::Counter == COMEDI_SUBD_COUNTER);
static_assert(SubdeviceType::Timer == COMEDI_SUBD_TIMER);
static_assert(SubdeviceFlag::Busy == SDF_BUSY);
static_assert(SubdeviceFlag::CmdRead == SDF_CMD_READ);
static_assert(SubdeviceFlag::Ground == SDF_GROUND);
static_assert(SubdeviceFlag::Common == SDF_COMMON);
static_assert(SubdeviceFlag::Diff == SDF_DIFF);
static_assert(SubdeviceFlag::LSampl == SDF_LSAMPL);
static_assert(Trig::None == TRIG_NONE && Trig::Now == TRIG_NOW && Trig::Follow == TRIG_FOLLOW);
static_assert(Trig::Timer == TRIG_TIMER && Trig::Count == TRIG_COUNT && Trig::Ext == TRIG_EXT);
static_assert(Trig::Int == TRIG_INT);
static_assert(Aref::Ground == AREF_GROUND && Aref::Common == AREF_COMMON);
static_assert(Aref::Diff == AREF_DIFF);
static_assert(CrEdge == CR_EDGE && CrInvert == CR_INVERT);
static_assert(DioInput == COMEDI_INPUT && DioOutput == COMEDI_OUTPUT);
static_assert(UnitVolt == UNIT_volt);
// The largest value in each field shows that none spills into its neighbour: both sides must give
// 0x03FFFFFF.
static_assert(PackChannel(0xFFFF, 0xFF, 3) == CR_PACK(0xFFFF, 0xFF, 3));
// A mixed case: reference 2 in bits 24-25, range 2 in bits 16-23 and channel 5 below them give
// 0x02020005.
static_assert(PackChannel(5, 2, AREF_DIFF) == CR_PACK(5, 2, AREF_DIFF));

namespace {

// The result borrows the channel list: its pointer goes into c's vector, so c must outlive it and
// the vector must not be resized while it is in use.
comedi_cmd ToLibrary(Command& c) {
    // Zeroed first, so the fields of comedi_cmd that Command does not carry (data, data_len) go to
    // the library as null and 0.
    comedi_cmd cmd{};
    cmd.subdev = c.subdev;
    cmd.flags = c.flags;
    cmd.start_src = c.start_src;
    cmd.start_arg = c.start_arg;
    cmd.scan_begin_src = c.scan_begin_src;
    cmd.scan_begin_arg = c.scan_begin_arg;
    cmd.convert_src = c.convert_src;
    cmd.convert_arg = c.convert_arg;
    cmd.scan_end_src = c.scan_end_src;
    cmd.scan_end_arg = c.scan_end_arg;
    cmd.stop_src = c.stop_src;
    cmd.stop_arg = c.stop_arg;
    // An empty list goes over as a plain null pointer with length 0, whatever data() gives for an
    // empty vector.
    cmd.chanlist = c.chanlist.empty() ? nullptr : c.chanlist.data();
    cmd.chanlist_len = static_cast<unsigned>(c.chanlist.size());
    return cmd;
}

// Takes back what the library adjusted; the channel list stays ours.
void FromLibrary(const comedi_cmd& cmd, Command& c) {
    c.subdev = cmd.subdev;
    c.flags = cmd.flags;
    c.start_src = cmd.start_src;
    c.start_arg = cmd.start_arg;
    c.scan_begin_src = cmd.scan_begin_src;
    c.scan_begin_arg = cmd.scan_begin_arg;
    c.convert_src = cmd.convert_src;
    c.convert_arg = cmd.convert_arg;
    c.scan_end_src = cmd.scan_end_src;
    c.scan_end_arg = cmd.scan_end_arg;
    c.stop_src = cmd.stop_src;
    c.stop_arg = cmd.stop_arg;
}

// The library's error after a failed call, and its text; apart, so each function here makes
// one library call.
int LastError() {
    // Has to be read before another library call fails, since that would replace the error.
    return comedi_errno();
}
// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
std::string ErrorTextOf(int error) {
    const char* text = comedi_strerror(error);
    return text != nullptr ? text : "";
}

// Owns one open comedi_t from construction until Close() or destruction. The methods pass the
// pointer on without testing it, so none of them may be used after Close().
class LibraryCalls final : public ComediCalls {
  public:
    explicit LibraryCalls(comedi_t* device) : device_(device) {}
    // Closes the device only if Close() has not done so already; closing the same handle twice
    // would hand the library a freed pointer.
    ~LibraryCalls() override {
        if (device_ != nullptr) {
            comedi_close(device_);
        }
    }
    // A copy would be a second owner, and both would close the same device.
    LibraryCalls(const LibraryCalls&) = delete;
    LibraryCalls& operator=(const LibraryCalls&) = delete;

    int Close() override {
        const int r = comedi_close(device_);
        // Cleared even when the close reports a failure, so that the destructor does not try
        // again.
        device_ = nullptr;
        return r;
    }
    std::string BoardName() override {
        const char* name = comedi_get_board_name(device_);
        return name != nullptr ? name : "";
    }
    int SubdeviceCount() override { return comedi_get_n_subdevices(device_); }
    int SubdeviceType(unsigned s) override { return comedi_get_subdevice_type(device_, s); }
    int SubdeviceFlags(unsigned s) override { return comedi_get_subdevice_flags(device_, s); }
    int ReadSubdevice() override { return comedi_get_read_subdevice(device_); }
    int ChannelCount(unsigned s) override { return comedi_get_n_channels(device_, s); }
    unsigned MaxData(unsigned s, unsigned channel) override {
        return comedi_get_maxdata(device_, s, channel);
    }
    int RangeCount(unsigned s, unsigned channel) override {
        return comedi_get_n_ranges(device_, s, channel);
    }
    // The values are copied out, so the caller holds no pointer into the library's own tables.
    std::optional<Range> GetRange(unsigned s, unsigned channel, unsigned range) override {
        const comedi_range* r = comedi_get_range(device_, s, channel, range);
        if (r == nullptr) {
            return std::nullopt;
        }
        // Positional: the order has to stay that of Range's members, min, max, unit.
        return Range{r->min, r->max, r->unit};
    }
    int GetCmdSrcMask(unsigned s, Command& command) override {
        comedi_cmd cmd = ToLibrary(command);
        const int r = comedi_get_cmd_src_mask(device_, s, &cmd);
        // Copied back whether or not the call succeeded, here and in the three methods below, so
        // the caller must look at the return value before using the command.
        FromLibrary(cmd, command);
        return r;
    }
    // The number of channels reaches the library through chanlistLength, and the copy back leaves
    // the command's own list as it was.
    int GetCmdGenericTimed(unsigned s, Command& command, unsigned chanlistLength,
                           unsigned scanPeriodNs) override {
        comedi_cmd cmd = ToLibrary(command);
        const int r = comedi_get_cmd_generic_timed(device_, s, &cmd, chanlistLength, scanPeriodNs);
        FromLibrary(cmd, command);
        return r;
    }
    // The command is changed in place, so a caller that wants to know what the board adjusted must
    // keep its own copy first, as Settle does.
    int CommandTest(Command& command) override {
        comedi_cmd cmd = ToLibrary(command);
        const int r = comedi_command_test(device_, &cmd);
        FromLibrary(cmd, command);
        return r;
    }
    int StartCommand(Command& command) override {
        // This local and its pointer to the channel list live only for the call, which is enough
        // because the kernel copies both when it accepts the command.
        comedi_cmd cmd = ToLibrary(command);
        const int r = comedi_command(device_, &cmd);
        FromLibrary(cmd, command);
        return r;
    }
    int Cancel(unsigned s) override { return comedi_cancel(device_, s); }
    int BufferSize(unsigned s) override { return comedi_get_buffer_size(device_, s); }
    int MaxBufferSize(unsigned s) override { return comedi_get_max_buffer_size(device_, s); }
    int SetBufferSize(unsigned s, unsigned bytes) override {
        return comedi_set_buffer_size(device_, s, bytes);
    }
    int FileDescriptor() override { return comedi_fileno(device_); }
    int MakeNonBlocking(int fd) override {
        // F_SETFL replaces the changeable status flags as a set, so O_NONBLOCK is the only one
        // left on; the access mode is not affected.
        return ::fcntl(fd, F_SETFL, O_NONBLOCK) == 0 ? 0 : -errno;
    }
    long Read(int fd, std::span<std::byte> into) override {
        const ssize_t n = ::read(fd, into.data(), into.size());
        // read(2) reports through errno and not comedi_errno, so the error is folded into the
        // result at once: EPIPE, 32 on Linux, comes back as -32, while 0 still means the end of
        // the data.
        return n >= 0 ? static_cast<long>(n) : -static_cast<long>(errno);
    }
    int DataRead(unsigned s, unsigned channel, unsigned range, unsigned aref,
                 unsigned& data) override {
        // Starts at 0, so that data gets a defined value even if the call fails without storing
        // one.
        lsampl_t value = 0;
        const int r = comedi_data_read(device_, s, channel, range, aref, &value);
        data = value;
        return r;
    }
    int DataWrite(unsigned s, unsigned channel, unsigned range, unsigned aref,
                  unsigned data) override {
        return comedi_data_write(device_, s, channel, range, aref, data);
    }
    int DioConfig(unsigned s, unsigned channel, unsigned direction) override {
        return comedi_dio_config(device_, s, channel, direction);
    }
    // bits works both ways: it brings the levels to write and takes back the levels read. With
    // baseChannel 8 and writeMask 0x0F, channels 8 to 11 are written.
    int DioBitfield2(unsigned s, unsigned writeMask, unsigned& bits,
                     unsigned baseChannel) override {
        return comedi_dio_bitfield2(device_, s, writeMask, &bits, baseChannel);
    }
    int Errno() override { return LastError(); }
    std::string ErrorText(int error) override { return ErrorTextOf(error); }

  private:
    // Null only after Close(), as Open() wraps no null handle.
    comedi_t* device_;
};

class LibraryDevicesImpl final : public ComediDevices {
  public:
    std::unique_ptr<ComediCalls> Open(const std::string& path, int& error,
                                      std::string& errorText) override {
        comedi_t* device = comedi_open(path.c_str());
        if (device == nullptr) {
            // The number is fetched first, because the text is looked up from it. On success
            // neither output is touched.
            error = LastError();
            errorText = ErrorTextOf(error);
            return nullptr;
        }
        // From here the new object is responsible for closing the device.
        return std::make_unique<LibraryCalls>(device);
    }
};

}  // namespace

bool BuiltWithComedi() {
    return true;
}

// The opener holds no state, so each call can give out a separate one.
std::unique_ptr<ComediDevices> LibraryDevices() {
    return std::make_unique<LibraryDevicesImpl>();
}

}  // namespace ComediBackend
