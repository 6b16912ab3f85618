/*
 * Holds the code and text of each Result in a table built at compile time, and writes numbers as
 * text. The enum value itself is the row index, so a new result needs its row at the same position
 * in the table; the static_assert stops the build when the order differs. The number functions
 * keep no state, and PlainNumber leaves infinities and NaN to GroupedNumber so that both write
 * them alike.
 */
#include "simulator/ResultTable.h"

#include <array>
#include <charconv>
#include <cmath>

namespace TrxSim {

namespace {

using ResultEntry = VnsrLib::ResultEntry<Result>;

// clang-format off
constexpr std::array kTable{
    ResultEntry{Result::Ok, 0, "OK"},

    ResultEntry{Result::DriverNotOpen, 101, "The TRX5520 driver is not open."},
    ResultEntry{Result::NoSuchDevice, 102, "Device {} is not installed; installed devices: {}."},
    ResultEntry{Result::NoSuchSubsystemOnDevice, 103, "Device {} ({}) has no {}."},

    ResultEntry{Result::UnknownOperation, 201, "Operation {} is not known; the driver carries out 0 (start), 1 (stop), 4 (initialise the device) and 10 (result check)."},
    ResultEntry{Result::UnknownSubsystem, 202, "Subsystem {} is not known; the board's subsystems are 0 to 5."},
    ResultEntry{Result::SubsystemTakesNoTransfer, 203, "Subsystem {} ({}) has no transfer to start; transfers run on subsystems 1 to 4."},
    ResultEntry{Result::UnknownTransferMode, 204, "Transfer mode {} cannot carry a transfer; use 1 (polled), 2 (DMA) or 3 (interrupt)."},
    ResultEntry{Result::UnknownRequestStyle, 205, "Request style {} is not known; use 0 (buffered) or -16384 (single value)."},
    ResultEntry{Result::SingleValuesOnly, 206, "The {} takes single values only, not buffered requests."},
    ResultEntry{Result::Busy, 207, "The analog input is busy with a running acquisition; stop it before starting another."},

    ResultEntry{Result::EmptyChannelList, 301, "The channel list is empty; an acquisition needs at least 1 channel."},
    ResultEntry{Result::ChannelListTooLong, 302, "The channel list has {} entries; the board holds at most {}."},
    ResultEntry{Result::GainCodeNotAvailable, 303, "Gain code {}{} is not available; the board's gain codes are 0 to 7 (gains -1, -2, -4, -8, 1, 2, 4, 8)."},
    ResultEntry{Result::InputModeNotSupported, 304, "Input mode {}{} is not supported; use 0 (single-ended), 2 (differential) or 3 (pseudo-differential)."},
    ResultEntry{Result::ChannelNotInInputMode, 305, "Channel {}{} is not available in {} mode, which has channels 0 to {}."},
    ResultEntry{Result::TimingEventNotAvailable, 306, "Timing event {} cannot pace an acquisition; use 8 (internal rate) or 7 (external clock)."},
    ResultEntry{Result::PeriodNotPossible, 307, "A sample period of {} tics is not possible; the period must be at least 1 tic (100 ns)."},
    ResultEntry{Result::RateExceedsConverter, 308, "{} samples/s ({} at {} Hz) exceeds the board's {} samples/s."},
    ResultEntry{Result::StartEventNotAvailable, 309, "Start event {} cannot start an acquisition; use 1 (on command) or 7 (external digital trigger)."},
    ResultEntry{Result::TriggerPolarityUnknown, 310, "Trigger polarity {} is not known; use 0 (rising edge) or 1 (falling edge)."},
    ResultEntry{Result::StopEventNotAvailable, 311, "Stop event {} cannot end a buffered acquisition; use 5 (buffer full)."},
    ResultEntry{Result::BufferCountNotOne, 312, "Buffer count {} is not possible; the board fills exactly 1 buffer per request."},
    ResultEntry{Result::BufferSizeNotPossible, 313, "A buffer of {} samples is not possible; a buffer holds 1 to {} samples."},
    ResultEntry{Result::BufferNotWholeScans, 314, "A buffer of {} samples does not hold whole scans of {} channels."},

    ResultEntry{Result::OutputNotAvailable, 401, "Analog output {} is not available; the board has outputs 0 and 1."},
    ResultEntry{Result::OutputRangeNotAvailable, 402, "Gain code {} selects no analog output range; use 0 (-10 to +10 V), 1 (-5 to +5 V), 4 (0 to 10 V) or 5 (0 to 5 V)."},
    ResultEntry{Result::OutputCodeOutOfRange, 403, "D/A code {} is outside 0 to 65535."},
    ResultEntry{Result::PortNotAvailable, 404, "Digital port {} is not available; the board has ports 0 to 4."},
    ResultEntry{Result::OutputValueNotANumber, 405, "Output value {} cannot go to a digital port; it must be a whole number within the 32-bit range."},
};
// clang-format on

static_assert(VnsrLib::InEnumOrder(kTable), "the result table follows the order of Result");

}  // namespace

// Looks nothing up: the enum value is the index. It has no bounds check, so the argument must be
// one of the named results. The reference stays valid for the whole run because the table is
// static.
const ResultEntry& EntryOf(Result result) {
    return kTable[static_cast<std::size_t>(result)];
}

// to_chars with the fixed format and no precision writes the fewest digits that read back as the
// same double, without an exponent and whatever the locale: 65535.0 gives "65535" and 0.1 gives
// "0.1".
std::string PlainNumber(double value) {
    if (!std::isfinite(value)) {
        return GroupedNumber(value);
    }
    // The largest double has 309 digits before the point, and the smallest ones need a little over
    // 320 places after it, so 512 characters hold any finite value and the error code needs no
    // test.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// Groups the whole part alone. For 30030.03 the fraction ".03" is cut off, "30030" becomes
// "30,030", and the fraction is put back at the end.
std::string GroupedNumber(double value) {
    std::string digits = VnsrLib::DecimalText(value, 2);
    // Text for infinity or NaN has no digits to group, so it leaves before commas could be put
    // between its letters.
    if (!std::isfinite(value)) {
        return digits;
    }
    std::string fraction;
    if (auto dot = digits.find('.'); dot != std::string::npos) {
        fraction = digits.substr(dot);
        digits.resize(dot);
    }
    // The sign stays in front of the grouped digits.
    std::string grouped;
    // Counting the sign as a digit would misplace a comma: "-100000" has seven characters and
    // would come out as "-,100,000".
    std::size_t start = 0;
    if (!digits.empty() && digits.front() == '-') {
        grouped += '-';
        start = 1;
    }
    const std::size_t n = digits.size() - start;
    // A comma goes before a digit when the number of digits still to come, this one included, is a
    // multiple of three. With n = 5 that is i = 2, where 3 remain; with n = 6 it is i = 3, and the
    // test i > 0 prevents a comma at the very front.
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[start + i];
    }
    return grouped + fraction;
}

}  // namespace TrxSim
