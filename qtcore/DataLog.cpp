/*
 * Builds the log text in one memory buffer and passes it to the device in blocks of about 64 KiB.
 * WriteDataLog adds the header and then the sample lines, taking each value through ElementOr0 and
 * emptying the buffer through Flush; the first failed write ends the log with false.
 */
#include "qtcore/DataLog.h"

#include <string>

#include "library/NumberText.h"

namespace Forms {

using VantrelLibrary::SignedNumberText;

namespace {
constexpr const char* kEol = "\r\n";
constexpr std::size_t kFlushAt = 1 << 16;

bool Flush(QIODevice& out, std::string& buffer) {
    if (buffer.empty()) {
        return true;
    }
    // A short write counts as a failure. The buffer is emptied either way, so no bytes are sent
    // twice.
    const qint64 n = out.write(buffer.data(), static_cast<qint64>(buffer.size()));
    const bool ok = n == static_cast<qint64>(buffer.size());
    buffer.clear();
    return ok;
}

template <typename T>
T ElementOr0(const VantrelLibrary::DataArray<T>* a, std::int32_t c, std::int64_t s) {
    // Elements beyond the arrays read as 0 rather than outside them.
    if (a == nullptr || c >= a->Channels() || s >= a->Samples()) {
        return T{};
    }
    // The checks above come first, so s is already below Samples() when it is narrowed to 32 bits.
    return (*a)(c, static_cast<std::int32_t>(s));
}
}  // namespace

bool WriteDataLog(QIODevice& out, const DataLogContent& content) {
    std::string buffer;
    // The extra 4096 bytes leave room for the line that crosses the 65536 mark before the flush.
    buffer.reserve(kFlushAt + 4096);
    buffer += "Channel Gain List:";
    buffer += kEol;
    for (std::int16_t i = 0; i < content.channelCount && i < content.entries.size(); ++i) {
        buffer += content.entries[i].toStdString();
        buffer += kEol;
    }
    buffer += "Frequency: " + SignedNumberText(content.frequency) +
              " Samples: " + SignedNumberText(content.samples);
    buffer += kEol;
    buffer += "Sample#, Counts, VantrelVolts";
    buffer += kEol;
    // A 64-bit counter: every sample is written, however many there are.
    for (std::int64_t s = 0; s < content.sampleCount; ++s) {
        buffer += SignedNumberText(s);
        for (std::int16_t c = 0; c < content.channelCount; ++c) {
            buffer += ',';
            buffer += SignedNumberText(ElementOr0(content.counts, c, s));
            buffer += ", ";
            buffer += SignedNumberText(ElementOr0(content.volts, c, s));
        }
        buffer += kEol;
        if (buffer.size() >= kFlushAt && !Flush(out, buffer)) {
            return false;
        }
    }
    return Flush(out, buffer);
}

}  // namespace Forms
