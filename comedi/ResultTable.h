#pragma once
// Every result the Comedi backend reports after an execution: its code and the text the
// operator reads. "{}" in a text is replaced by the arguments in order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "comedi/ReadTypes.h"
#include "component/Outcome.h"

namespace ComediBackend {

enum class Result {
    Ok,
    Started,
    // Driver and device.
    DriverNotOpen,
    DeviceNotOpened,
    NegativeDevice,
    NoSuchSubsystemOnDevice,
    DeviceNotAttached,
    // The request as a whole.
    UnknownOperation,
    UnknownSubsystem,
    SubsystemTakesNoTransfer,
    UnknownTransferMode,
    UnknownRequestStyle,
    SingleValuesOnly,
    Busy,
    // Buffered acquisition.
    TakesNoCommands,
    EmptyChannelList,
    ChannelListTooLong,
    GainHasNoRange,
    GainCodeUnknown,
    InputModeNotSupported,
    ReferenceNotOnBoard,
    ChannelNotOnBoard,
    RangeNotOnBoard,
    ZeroCorrectionNotAvailable,
    TimingEventNotAvailable,
    PeriodNotPossible,
    StartEventNotAvailable,
    TriggerPolarityUnknown,
    StopEventNotAvailable,
    BufferCountNotOne,
    BufferSizeNotPossible,
    BufferNotWholeScans,
    SourceNotAvailable,
    SourcesNotCombinable,
    PeriodOutsideBoard,
    ArgumentChanged,
    ChannelListNotSupported,
    CommandNotSettled,
    // Single values.
    OutputNotAvailable,
    OutputRangeNotOnBoard,
    OutputCodeOutOfRange,
    PortNotAvailable,
    PortValueOutOfRange,
    // A library call that failed, with the system's reason.
    CallFailed,
};

// The one table of codes and texts; MakeOutcome (component/Outcome.h) fills a row's text.
const VnsrLib::ResultEntry<Result>& EntryOf(Result result);

// Number texts for result texts: integers as digits, other values with at most six decimals and
// no trailing zeros ("3.333333", "0.625", "-10").
std::string NumberText(double value);
// A whole number as digits: "-3".
inline std::string Int(std::int64_t v) {
    return std::to_string(v);
}
// "1 channel", "2 channels".
std::string ChannelsText(std::int64_t n);
// A range as "-10 to +10 V" or "0 to 5 V".
std::string RangeText(double min, double max);

}  // namespace ComediBackend
