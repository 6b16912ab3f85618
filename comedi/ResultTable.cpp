/*
 * Holds the code and text of each Result in one table and words the numbers, ranges and channel
 * counts that go into those texts. A check names a Result and passes its arguments, which fill the
 * placeholders strictly by position, so a change to a text's order must be made in the calls too.
 * Where a text has two placeholders side by side, as in "Channel {}{}", the second takes the list
 * entry note, which brings its own leading space or is empty. Code 0 stands for success, shared by
 * Ok and Started; the refusals have codes from 101 up.
 */
#include "comedi/ResultTable.h"

#include <array>

namespace ComediBackend {

namespace {

using ResultEntry = VnsrLib::ResultEntry<Result>;

// clang-format off
constexpr std::array kTable{
    ResultEntry{Result::Ok, 0, "OK"},
    ResultEntry{Result::Started, 0, "Started on {}: {} per scan, {}, {} scans."},

    ResultEntry{Result::DriverNotOpen, 101, "The TRX5520 driver is not open."},
    ResultEntry{Result::DeviceNotOpened, 102, "Device {} ({}) cannot be opened: {}."},
    ResultEntry{Result::NegativeDevice, 103, "Device {} does not exist: Comedi devices are numbered from 0 (/dev/comedi0)."},
    ResultEntry{Result::NoSuchSubsystemOnDevice, 104, "Device {} ({}) has no {} subdevice."},
    ResultEntry{Result::DeviceNotAttached, 105, "Device {} ({}) has no board: the device file is there, but no board is attached to it; {}."},

    ResultEntry{Result::UnknownOperation, 201, "Operation {} is not known; the driver carries out 0 (start), 1 (stop), 4 (initialise the device) and 10 (result check)."},
    ResultEntry{Result::UnknownSubsystem, 202, "Subsystem {} is not known; the subsystems are 0 to 5."},
    ResultEntry{Result::SubsystemTakesNoTransfer, 203, "Subsystem {} ({}) has no transfer to start; transfers run on subsystems 1 to 4."},
    ResultEntry{Result::UnknownTransferMode, 204, "Transfer mode {} cannot carry a transfer; use 1 (polled), 2 (DMA) or 3 (interrupt)."},
    ResultEntry{Result::UnknownRequestStyle, 205, "Request style {} is not known; use 0 (buffered) or -16384 (single value)."},
    ResultEntry{Result::SingleValuesOnly, 206, "The {} takes single values only, not buffered requests."},
    ResultEntry{Result::Busy, 207, "The analog input is busy with a running acquisition; stop it before starting another."},

    ResultEntry{Result::TakesNoCommands, 301, "Device {} ({}) cannot acquire a buffered block: its analog input takes no commands."},
    ResultEntry{Result::EmptyChannelList, 302, "The channel list is empty; an acquisition needs at least 1 channel."},
    ResultEntry{Result::ChannelListTooLong, 303, "The channel list has {} entries; it holds at most {}."},
    ResultEntry{Result::GainHasNoRange, 304, "The gain{} selects no range: a gain must be a number other than 0."},
    ResultEntry{Result::GainCodeUnknown, 305, "Gain code {}{} is not one that GainToCode gave."},
    ResultEntry{Result::InputModeNotSupported, 306, "Input mode {}{} is not supported; use 0 (ground reference), 2 (differential) or 3 (common reference)."},
    ResultEntry{Result::ReferenceNotOnBoard, 307, "Input mode {}{} needs the {} reference, which device {} ({}) does not offer on its analog input."},
    ResultEntry{Result::ChannelNotOnBoard, 308, "Channel {}{} is not on device {} ({}), whose analog input has channels 0 to {}."},
    ResultEntry{Result::RangeNotOnBoard, 309, "Gain {}{} needs the range {}, which device {} ({}) lacks on channel {}; its ranges there are {}."},
    ResultEntry{Result::ZeroCorrectionNotAvailable, 310, "Zero correction is not available on a Comedi board, which reports no zero offsets; turn NulBase off."},
    ResultEntry{Result::TimingEventNotAvailable, 311, "Timing event {} cannot pace an acquisition; use 8 (internal rate) or 7 (external clock)."},
    ResultEntry{Result::PeriodNotPossible, 312, "A scan period of {} tics is not possible; a Comedi command times 1 to {} tics of 100 ns (SecondsToTics gives -1 for a period it cannot time)."},
    ResultEntry{Result::StartEventNotAvailable, 313, "Start event {} cannot start an acquisition; use 1 (on command) or 7 (external digital trigger)."},
    ResultEntry{Result::TriggerPolarityUnknown, 314, "Trigger polarity {} is not known; use 0 (rising edge) or 1 (falling edge)."},
    ResultEntry{Result::StopEventNotAvailable, 315, "Stop event {} cannot end a buffered acquisition; use 5 (buffer full)."},
    ResultEntry{Result::BufferCountNotOne, 316, "Buffer count {} is not possible; the backend fills exactly 1 buffer per request."},
    ResultEntry{Result::BufferSizeNotPossible, 317, "A buffer of {} samples is not possible; a buffer holds 1 to {} samples."},
    ResultEntry{Result::BufferNotWholeScans, 318, "A buffer of {} samples does not hold whole scans of {}."},
    ResultEntry{Result::SourceNotAvailable, 319, "Device {} ({}) has no {}: its analog input does not take {} as the {} source."},
    ResultEntry{Result::SourcesNotCombinable, 320, "Device {} ({}) cannot run this combination: start {}, scan begin {}, convert {}, scan end {}, stop {}."},
    ResultEntry{Result::PeriodOutsideBoard, 321, "A scan period of {} ns ({} scans/s) is outside what device {} ({}) can time with {} per scan; the nearest it takes is {} ns ({} scans/s)."},
    ResultEntry{Result::ArgumentChanged, 322, "Device {} ({}) cannot take the {} as written: {} would become {}."},
    ResultEntry{Result::ChannelListNotSupported, 323, "Device {} ({}) cannot scan this channel list ({}); some boards need one range or one reference for every entry, or channels in order."},
    ResultEntry{Result::CommandNotSettled, 324, "Device {} ({}) did not accept the command after adjusting it (comedi_command_test gave {})."},

    ResultEntry{Result::OutputNotAvailable, 401, "Analog output {} is not on device {} ({}), which has outputs 0 to {}."},
    ResultEntry{Result::OutputRangeNotOnBoard, 402, "Gain {} needs the range {}, which device {} ({}) lacks on analog output {}; its ranges there are {}."},
    ResultEntry{Result::OutputCodeOutOfRange, 403, "D/A code {} is outside 0 to {}, the codes of device {} ({}) analog output {}."},
    ResultEntry{Result::PortNotAvailable, 404, "Digital {} port {} is not on device {} ({}), which has {}."},
    ResultEntry{Result::PortValueOutOfRange, 405, "Value {} does not fit digital output port {}: its {} lines take 0 to {}."},

    ResultEntry{Result::CallFailed, 501, "{} failed on device {} ({}): {}."},
};
// clang-format on

static_assert(VnsrLib::InEnumOrder(kTable), "the result table follows the order of Result");

}  // namespace

// The enum value is the row's index, not its code: EmptyChannelList is row 15 and has code 302.
// The static_assert on the table's order is what makes this hold, so a new Result needs its row at
// the same place as in the enum. The index is not checked at run time. The reference points into a
// constant table and stays valid for the whole program.
const ResultEntry& EntryOf(Result result) {
    return kTable[static_cast<std::size_t>(result)];
}

// Six decimals shorten a span that has no exact decimal form: a gain of -3 selects 10/3 V, shown
// as 3.333333. Such text is for reading only; ranges are compared by their numbers, in SameSpan.
std::string NumberText(double value) {
    return VnsrLib::DecimalText(value, 6);
}

// Words both the range a gain asks for and the ranges the board has, so that the two read alike
// within one refusal. A gain of -2, for example, needs "-5 to +5 V".
std::string RangeText(double min, double max) {
    std::string text = NumberText(min) + " to ";
    // The plus sign appears only when the range crosses zero: 0 to 5 and 1 to 5 stay without it,
    // and -5 to 0 gives "-5 to 0 V". The test uses the values themselves, not their rounded texts.
    if (max > 0 && min < 0) {
        text += '+';
    }
    text += NumberText(max);
    text += " V";
    return text;
}

// Only exactly 1 takes the singular; 0 gives "0 channels". PlanAcquisition puts it at the end of a
// sentence: 1000 samples over 3 channels are refused as not holding "whole scans of 3 channels".
std::string ChannelsText(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " channel" : " channels");
}

}  // namespace ComediBackend
