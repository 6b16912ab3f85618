#pragma once
// Every result the simulated driver reports after an execution: its code and the text the
// operator reads. "{}" in a text is replaced by the arguments in order.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "component/Outcome.h"
#include "simulator/ReadTypes.h"

namespace TrxSim {

enum class Result {
    Ok,
    // Driver and device.
    DriverNotOpen,
    NoSuchDevice,
    NoSuchSubsystemOnDevice,
    // The request as a whole.
    UnknownOperation,
    UnknownSubsystem,
    SubsystemTakesNoTransfer,
    UnknownTransferMode,
    UnknownRequestStyle,
    SingleValuesOnly,
    Busy,
    // Buffered acquisition.
    EmptyChannelList,
    ChannelListTooLong,
    GainCodeNotAvailable,
    InputModeNotSupported,
    ChannelNotInInputMode,
    TimingEventNotAvailable,
    PeriodNotPossible,
    RateExceedsConverter,
    StartEventNotAvailable,
    TriggerPolarityUnknown,
    StopEventNotAvailable,
    BufferCountNotOne,
    BufferSizeNotPossible,
    BufferNotWholeScans,
    // Single values.
    OutputNotAvailable,
    OutputRangeNotAvailable,
    OutputCodeOutOfRange,
    PortNotAvailable,
    OutputValueNotANumber,
};

// The one table of codes and texts; MakeOutcome (component/Outcome.h) fills a row's text.
const VnsrLib::ResultEntry<Result>& EntryOf(Result result);

// Number texts for result texts: digits grouped by thousands ("1,000,000"), at most two
// decimals without trailing zeros ("30,030.03").
std::string GroupedNumber(double value);
// A value as written, without grouping: codes and port values ("65535.5", "-1").
std::string PlainNumber(double value);

}  // namespace TrxSim
