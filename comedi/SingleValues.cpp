// The single values of a Comedi board: one library call each on the device's first analog
// input or output subdevice, or on a digital port.

#include <cmath>

#include "comedi/ComediBoard.h"

namespace ComediBackend {

namespace {
// Quotes set a string apart from a number in a refusal's text: the string 5 shows as "5" in
// quotes, the number without them.
std::string ValueText(const VnsrLib::Value& v) {
    return v.IsString() ? "\"" + v.AsString() + "\"" : NumberText(v.AsDouble());
}

// Ports count from 0, so the last one is the size less one: three ports give "ports 0 to 2".
std::string PortsText(const std::vector<DigitalPort>& ports) {
    if (ports.empty()) {
        return "none";
    }
    return ports.size() == 1 ? "port 0"
                             : "ports 0 to " + Int(static_cast<std::int64_t>(ports.size()) - 1);
}

// The port a request names, or the refusal.
std::optional<Outcome> FindPort(const std::vector<DigitalPort>& ports, const char* direction,
                                std::int32_t port, const OpenBoard& board) {
    // An empty list refuses every number, and the text then says "none".
    if (port < 0 || static_cast<std::size_t>(port) >= ports.size()) {
        return MakeOutcome(Result::PortNotAvailable, {direction, Int(port), Int(board.Number()),
                                                      board.Label(), PortsText(ports)});
    }
    return std::nullopt;
}
}  // namespace

// Needs the device already open and with an analog input, as neither lookup is tested here. `read`
// is set only after the library call succeeds, so a refusal or a failed call leaves it as the
// caller passed it.
Outcome ComediBoard::ReadAnalogInput(const RequestCopy& request, VnsrLib::ReadBack& read) {
    OpenBoard& board = *boards_.Find(request.deviceNumber);
    const SubdeviceInfo* ai = board.AnalogInput();
    ScanEntry entry;
    // Has to come first: the channel, range and reference given to the library below are taken
    // from `entry`.
    if (auto refused = CheckInputEntry(board, *ai, request.startChannel, request.startGainCode,
                                       gains_, "", entry)) {
        return *refused;
    }
    if (request.zeroCorrection == VnsrLib::ZeroCorrectionCode::On) {
        return MakeOutcome(Result::ZeroCorrectionNotAvailable);
    }
    unsigned code = 0;
    // The library reports failure as a negative result, so `code` is used only past this test.
    if (board.Calls().DataRead(ai->index, entry.channel, entry.range, entry.aref, code) < 0) {
        return CallFailed(board, "comedi_data_read");
    }
    read = CountsOf(code, entry);
    return MakeOutcome(Result::Ok);
}

// Like the read, relies on an open device that has the subdevice. The value is a raw code from 0
// to the channel's maxdata, not volts.
Outcome ComediBoard::WriteAnalogOutput(const RequestCopy& request) {
    OpenBoard& board = *boards_.Find(request.deviceNumber);
    const SubdeviceInfo* ao = board.FirstOfType(SubdeviceType::AnalogOutput);
    ScanEntry entry;
    if (auto refused = CheckOutputChannel(board, *ao, request.startChannel, request.startGainCode,
                                          gains_, entry)) {
        return *refused;
    }
    // A value that is no number becomes NaN, which fails the range test below and so gets the same
    // refusal as a code out of range.
    const double written = request.ioValue.IsNumber() ? request.ioValue.AsDouble() : std::nan("");
    // Rounding comes before the range test. With maxdata 4095, 4095.4 becomes 4095 and is written,
    // while 4095.5 becomes 4096 and is refused; 2.5 is written as 2.
    const double code = std::nearbyint(written);  // halves to even
    // Written as a negated "inside the range" because every comparison with NaN is false. It must
    // stay ahead of the cast to unsigned, which is undefined for a double outside that type's
    // range.
    if (!(code >= 0.0 && code <= static_cast<double>(entry.maxdata))) {
        return MakeOutcome(Result::OutputCodeOutOfRange,
                           {ValueText(request.ioValue), Int(entry.maxdata), Int(board.Number()),
                            board.Label(), Int(entry.channel)});
    }
    if (board.Calls().DataWrite(ao->index, entry.channel, entry.range, entry.aref,
                                static_cast<unsigned>(code)) < 0) {
        return CallFailed(board, "comedi_data_write");
    }
    return MakeOutcome(Result::Ok);
}

Outcome ComediBoard::ReadDigitalInput(const RequestCopy& request, VnsrLib::ReadBack& read) {
    OpenBoard& board = *boards_.Find(request.deviceNumber);
    const std::vector<DigitalPort>& ports = board.InputPorts();
    if (auto refused = FindPort(ports, "input", request.startChannel, board)) {
        return *refused;
    }
    const DigitalPort& p = ports[static_cast<std::size_t>(request.startChannel)];
    unsigned bits = 0;
    // A write mask of 0 changes no line, so the call only reads. Bit 0 of the result is the line
    // at baseChannel.
    if (board.Calls().DioBitfield2(p.subdevice, 0, bits, p.baseChannel) < 0) {
        return CallFailed(board, "comedi_dio_bitfield2");
    }
    // The call can return lines beyond the port; the mask drops them. A width of 8 gives 256 - 1 =
    // 255, the low eight bits.
    read = static_cast<std::int32_t>(bits & ((1u << p.width) - 1u));
    return MakeOutcome(Result::Ok);
}

Outcome ComediBoard::WriteDigitalOutput(const RequestCopy& request) {
    OpenBoard& board = *boards_.Find(request.deviceNumber);
    const std::vector<DigitalPort>& ports = board.OutputPorts();
    const std::int32_t port = request.startChannel;
    if (auto refused = FindPort(ports, "output", port, board)) {
        return *refused;
    }
    const DigitalPort& p = ports[static_cast<std::size_t>(port)];
    // The largest value the port holds, which also serves as the write mask below: a width of 8
    // gives 255.
    const std::int64_t highest = (std::int64_t{1} << p.width) - 1;
    const std::optional<std::int32_t> value = request.ioValue.ToInt32();
    // The comparison with AsDouble refuses fractions: 2.5 equals no whole number that ToInt32
    // could give.
    if (!value || *value < 0 || *value > highest || request.ioValue.AsDouble() != *value) {
        return MakeOutcome(Result::PortValueOutOfRange,
                           {ValueText(request.ioValue), Int(port), Int(p.width), Int(highest)});
    }
    ComediCalls& calls = board.Calls();
    // Configurable lines are turned to output before the value goes out, each one only until it is
    // marked. Later writes then skip the configuration call.
    if (p.configurable) {
        for (unsigned c = p.baseChannel; c < p.baseChannel + p.width; ++c) {
            if (!board.IsOutputLine(p.subdevice, c)) {
                if (calls.DioConfig(p.subdevice, c, DioOutput) < 0) {
                    return CallFailed(board, "comedi_dio_config");
                }
                // Marked only after the call succeeded, so a line that failed is tried again at
                // the next write, while those done before it stay marked.
                board.MarkOutputLine(p.subdevice, c);
            }
        }
    }
    unsigned bits = static_cast<unsigned>(*value);
    // The mask covers exactly the port's width from baseChannel, so all its lines change in one
    // call and the subdevice's other lines keep their state.
    if (calls.DioBitfield2(p.subdevice, static_cast<unsigned>(highest), bits, p.baseChannel) < 0) {
        return CallFailed(board, "comedi_dio_bitfield2");
    }
    return MakeOutcome(Result::Ok);
}

}  // namespace ComediBackend
