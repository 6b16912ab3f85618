/*
 * Opens Comedi device files on first request and keeps the resulting boards in a map by device
 * number until they are closed together. Boards::Open makes the device non-blocking before it
 * constructs an OpenBoard, whose constructor queries the subdevices and derives the digital port
 * lists from them. Later lookups and the subsystem mask work from that stored layout without
 * asking the library again. A refusal travels back as an Outcome, and Open also writes the
 * system's reason to the diagnostics stream.
 */
#include "comedi/Boards.h"

#include <algorithm>
#include <cerrno>
#include <ostream>

namespace ComediBackend {

namespace {
bool IsDigitalInput(int type) {
    return type == SubdeviceType::DigitalInput || type == SubdeviceType::DigitalIO;
}
bool IsDigitalOutput(int type) {
    return type == SubdeviceType::DigitalOutput || type == SubdeviceType::DigitalIO;
}

void AddPorts(const SubdeviceInfo& s, std::vector<DigitalPort>& ports) {
    // The last group takes what is left: 20 channels give ports at base 0, 8 and 16 with widths 8,
    // 8 and 4. A subdevice with no channels adds no port.
    for (unsigned base = 0; base < s.channels; base += PortWidth) {
        ports.push_back(DigitalPort{s.index, base, std::min(PortWidth, s.channels - base),
                                    s.type == SubdeviceType::DigitalIO});
    }
}
}  // namespace

OpenBoard::OpenBoard(int number, std::string path, std::unique_ptr<ComediCalls> calls, int fd)
    : number_(number), path_(std::move(path)), calls_(std::move(calls)), fd_(fd) {
    name_ = calls_->BoardName();
    const int n = calls_->SubdeviceCount();
    // Entries are stored in index order, so a subdevice's index is also its position in the
    // vector; AcquisitionSubdevice relies on that.
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<unsigned>(i);
        SubdeviceInfo s;
        s.index = index;
        s.type = calls_->SubdeviceType(index);
        const int flags = calls_->SubdeviceFlags(index);
        // A negative answer is an error, not a bit pattern. It becomes no flags here and no
        // channels below, so such a subdevice stays in the list at its position but offers no
        // commands or ports.
        s.flags = flags < 0 ? 0u : static_cast<unsigned>(flags);
        const int channels = calls_->ChannelCount(index);
        s.channels = channels < 0 ? 0u : static_cast<unsigned>(channels);
        subdevices_.push_back(s);
    }
    readSubdevice_ = calls_->ReadSubdevice();
    // Port numbers are positions in these two lists, so the subdevice order must be kept. A DIO
    // subdevice passes both tests and its channels appear in both lists.
    for (const SubdeviceInfo& s : subdevices_) {
        if (IsDigitalInput(s.type)) {
            AddPorts(s, inputPorts_);
        }
        if (IsDigitalOutput(s.type)) {
            AddPorts(s, outputPorts_);
        }
    }
}

OpenBoard::~OpenBoard() {
    Close();
}

void OpenBoard::Close() {
    if (!closed_) {
        // Makes a second call harmless: the destructor calls Close again after an explicit one,
        // and the library handle must be closed once.
        closed_ = true;
        calls_->Close();
    }
}

// The pointer refers into subdevices_, which is filled in the constructor and not changed later,
// so it holds for as long as the board exists.
const SubdeviceInfo* OpenBoard::FirstOfType(int type) const {
    auto it = std::find_if(subdevices_.begin(), subdevices_.end(),
                           [type](const SubdeviceInfo& s) { return s.type == type; });
    return it == subdevices_.end() ? nullptr : &*it;
}

const SubdeviceInfo* OpenBoard::AcquisitionSubdevice() const {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // number.
    if (readSubdevice_ < 0 || static_cast<std::size_t>(readSubdevice_) >= subdevices_.size()) {
        return nullptr;
    }
    const SubdeviceInfo& s = subdevices_[static_cast<std::size_t>(readSubdevice_)];
    const bool takesCommands = (s.flags & SubdeviceFlag::CmdRead) != 0;
    return s.type == SubdeviceType::AnalogInput && takesCommands ? &s : nullptr;
}

const SubdeviceInfo* OpenBoard::AnalogInput() const {
    const SubdeviceInfo* s = AcquisitionSubdevice();
    return s != nullptr ? s : FirstOfType(SubdeviceType::AnalogInput);
}

std::int32_t OpenBoard::SubsystemMask() const {
    // Bit 0 is set for any opened board. One with an analog input and a DIO subdevice gives 1 + 2
    // + 8 + 16 = 27, since DIO counts as both digital input and digital output.
    std::int32_t mask = 1 << 0;
    for (const SubdeviceInfo& s : subdevices_) {
        if (s.type == SubdeviceType::AnalogInput) {
            mask |= 1 << 1;
        } else if (s.type == SubdeviceType::AnalogOutput) {
            mask |= 1 << 2;
        } else if (s.type == SubdeviceType::Counter || s.type == SubdeviceType::Timer) {
            mask |= 1 << 5;
        }
        if (IsDigitalInput(s.type)) {
            mask |= 1 << 3;
        }
        if (IsDigitalOutput(s.type)) {
            mask |= 1 << 4;
        }
    }
    return mask;
}

bool OpenBoard::IsOutputLine(unsigned subdevice, unsigned channel) const {
    return outputLines_.contains({subdevice, channel});
}

// The record lives in the board object, so a device that is closed and opened again starts with no
// lines marked.
void OpenBoard::MarkOutputLine(unsigned subdevice, unsigned channel) {
    outputLines_.insert({subdevice, channel});
}

Boards::Boards(ComediDevices* devices, std::string devicePrefix, std::ostream& diagnostics)
    : devices_(devices), prefix_(std::move(devicePrefix)), diagnostics_(diagnostics) {}

Boards::~Boards() {
    CloseAll();
}

std::string Boards::PathOf(std::int32_t number) const {
    return prefix_ + std::to_string(number);
}

OpenBoard* Boards::Find(std::int32_t number) {
    auto it = open_.find(number);
    return it == open_.end() ? nullptr : it->second.get();
}

OpenBoard* Boards::Open(std::int32_t number, Outcome& failure) {
    // An open board is returned as it is, leaving `failure` untouched and its layout and marked
    // output lines intact.
    if (OpenBoard* board = Find(number)) {
        return board;
    }
    if (number < 0) {
        failure = MakeOutcome(Result::NegativeDevice, {std::to_string(number)});
        return nullptr;
    }
    const std::string path = PathOf(number);
    auto refuse = [&](const std::string& reason) {
        failure = MakeOutcome(Result::DeviceNotOpened, {std::to_string(number), path, reason});
        diagnostics_ << "nulbase: cannot open " << path << ": " << reason << '\n';
        return nullptr;
    };
    if (devices_ == nullptr) {
        return refuse("this nulbase was built without Comedi");
    }
    int error = 0;
    std::string errorText;
    std::unique_ptr<ComediCalls> calls = devices_->Open(path, error, errorText);
    if (calls == nullptr && error == ENODEV) {
        // A legacy device file waits for comedi_config; a board that attaches itself may be on
        // another one.
        const std::string where = AttachedElsewhere(number);
        failure = MakeOutcome(Result::DeviceNotAttached, {std::to_string(number), path, where});
        diagnostics_ << "nulbase: cannot open " << path << ": " << errorText
                     << ": no board is attached to it; " << where << '\n';
        return nullptr;
    }
    if (calls == nullptr) {
        return refuse(errorText);
    }
    // Reads of the data stream must never block the program's one thread.
    const int fd = calls->FileDescriptor();
    // MakeNonBlocking reports failure as a negated error number, so the sign is flipped to get a
    // positive code for ErrorText; zero means success.
    const int error2 = fd < 0 ? calls->Errno() : -calls->MakeNonBlocking(fd);
    if (error2 != 0) {
        // The text is fetched while the handle is still open, and the handle is closed before
        // refusing because no OpenBoard owns it yet.
        const std::string reason = "no non-blocking reads: " + calls->ErrorText(error2);
        calls->Close();
        return refuse(reason);
    }
    auto board = std::make_unique<OpenBoard>(number, path, std::move(calls), fd);
    // Taken before the move empties `board`. The map then owns the object, and the pointer stays
    // valid until CloseAll, even when other boards are added.
    OpenBoard* result = board.get();
    open_[number] = std::move(board);
    return result;
}

// Tries the other device files by opening them, so Open calls it after ruling out a null devices_.
// Files that cannot be opened are skipped whatever the reason. Two hits read "a board is attached
// to device 0 (path, name), device 2 (path, name)".
std::string Boards::AttachedElsewhere(std::int32_t number) {
    std::string list;
    for (std::int32_t k = 0; k < DeviceFileCount; ++k) {
        if (k == number) {
            continue;
        }
        std::string name;
        // A board this program already holds is asked for its label instead of being opened a
        // second time; the probe below closes what it opened.
        if (OpenBoard* open = Find(k)) {
            name = open->Label();
        } else {
            int error = 0;
            std::string errorText;
            std::unique_ptr<ComediCalls> calls = devices_->Open(PathOf(k), error, errorText);
            if (calls == nullptr) {
                continue;
            }
            name = calls->BoardName();
            calls->Close();
        }
        list += (list.empty() ? "" : ", ") + std::string("device ") + std::to_string(k) + " (" +
                PathOf(k) + ", " + name + ")";
    }
    if (list.empty()) {
        return "no " + prefix_ +
               "<n> file has one (comedi_config attaches a board to a file; a driver that "
               "attaches itself takes the first file without a board)";
    }
    return "a board is attached to " + list;
}

// Destroying the boards closes their files through the destructor. Pointers handed out by Open or
// Find are invalid afterwards.
void Boards::CloseAll() {
    open_.clear();
}

// The error number is read here, not passed in, so call this directly after the failed call,
// before another library call can replace it.
Outcome CallFailed(OpenBoard& board, const char* call) {
    ComediCalls& calls = board.Calls();
    return MakeOutcome(Result::CallFailed,
                       {call, DeviceNumber(board), board.Label(), calls.ErrorText(calls.Errno())});
}

}  // namespace ComediBackend
