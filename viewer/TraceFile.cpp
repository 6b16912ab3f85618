/*
 * Reads sampled traces from a CSV in two passes. Open goes through the file once, checks the
 * header and the shape of the rows, and notes for each block its byte range, row count and first
 * and last time; ReadBlock later reads one such range into an array. Open also takes settings from
 * the JSON beside the CSV, dropping them when they contradict it, and then estimates the rate from
 * the time column. Both passes use LineReader on fd_, which stays open between them, so ReadBlock
 * needs an Open that succeeded. A bad header refuses the file; a bad row ends the reading there
 * with a note.
 */
#include "viewer/TraceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>

#include "export/AcquisitionDescription.h"
#include "export/Sidecar.h"

namespace TraceViewer {

namespace {

using Json = nlohmann::json;

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

// Lines of a file read in chunks: a line is handed out as a view into the buffer, valid until
// the next call.
class LineReader {
  public:
    // Covers the bytes [begin, end) of the file. kChunk has to be larger than kLineLimit: with the
    // buffer full of one unfinished line, Refill would ask for 0 bytes and take the answer for the
    // end of the file.
    LineReader(int fd, std::uint64_t begin, std::uint64_t end, bool checksum)
        : fd_(fd), next_(begin), end_(end), checksum_(checksum) {
        buffer_.resize(TraceFile::kChunk);
    }

    // TooLong does not move past the line, so a further call gives TooLong again and the caller
    // has to stop there.
    enum class Got { Line, End, TooLong, Failed };

    // `terminated` is false for a last line without its line end.
    Got Next(std::string_view& line, std::uint64_t& lineOffset, bool& terminated) {
        // Looks for a line end in what is buffered and refills until there is one, the range ends,
        // or the unfinished line passes the limit. After a refill the search starts again from the
        // beginning of the same line, which has moved to the front of the buffer.
        for (;;) {
            const char* start = buffer_.data() + pos_;
            const std::size_t avail = used_ - pos_;
            const void* nl = std::memchr(start, '\n', avail);
            if (nl != nullptr) {
                const auto len = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
                if (len > TraceFile::kLineLimit) {
                    return Got::TooLong;
                }
                line = std::string_view(start, len);
                lineOffset = bufferOffset_ + pos_;
                pos_ += len + 1;
                terminated = true;
                return Got::Line;
            }
            if (avail > TraceFile::kLineLimit) {
                return Got::TooLong;
            }
            // Nothing more to read: what is left in the buffer is a last line without its line
            // end, handed out once; the next call then finds nothing and gives End.
            if (next_ >= end_) {
                if (avail == 0) {
                    return Got::End;
                }
                line = std::string_view(start, avail);
                lineOffset = bufferOffset_ + pos_;
                pos_ = used_;
                terminated = false;
                return Got::Line;
            }
            if (!Refill()) {
                return Got::Failed;
            }
        }
    }

    // How far the file has been read, not how far lines have been handed out: it moves a chunk at
    // a time and runs ahead of the current line. Crc covers the same bytes, from the beginning of
    // the range up to here.
    std::uint64_t Done() const { return next_; }
    std::uint32_t Crc() const { return crc_; }
    int Error() const { return error_; }

  private:
    bool Refill() {
        // The unread tail moves to the front, which is why views handed out earlier stop being
        // valid. bufferOffset_ grows by what pos_ loses, so their sum stays the file offset of the
        // next line: with pos_ 900 and used_ 1000, 100 bytes move, bufferOffset_ rises by 900 and
        // pos_ becomes 0.
        const std::size_t keep = used_ - pos_;
        std::memmove(buffer_.data(), buffer_.data() + pos_, keep);
        bufferOffset_ += pos_;
        pos_ = 0;
        used_ = keep;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - used_, end_ - next_));
        ssize_t got;
        // pread takes its position as an argument and leaves the descriptor's own offset alone, so
        // readers made one after another on the same fd do not disturb each other. A call
        // interrupted by a signal is made again.
        do {
            got = ::pread(fd_, buffer_.data() + used_, want, static_cast<off_t>(next_));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            error_ = errno;
            return false;
        }
        // Pulling end_ back lets Next hand out what is still buffered and then give End; with the
        // old end_ it would keep asking for bytes that are not there.
        if (got == 0) {
            end_ = next_;  // shorter than when it was measured
            return true;
        }
        // Must come before used_ grows, since the new bytes begin at the old used_; the tail kept
        // from the last chunk is already in the checksum.
        if (checksum_) {
            crc_ = static_cast<std::uint32_t>(
                ::crc32(crc_, reinterpret_cast<const Bytef*>(buffer_.data() + used_),
                        static_cast<uInt>(got)));
        }
        used_ += static_cast<std::size_t>(got);
        next_ += static_cast<std::uint64_t>(got);
        return true;
    }

    int fd_;
    std::uint64_t next_;
    std::uint64_t end_;
    bool checksum_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t used_ = 0;
    std::uint64_t bufferOffset_ = 0;
    std::uint32_t crc_ = 0;
    int error_ = 0;
};

// Empty fields are kept: "a,,b" gives three, and an empty line gives one empty field. For the last
// field comma is npos, and substr cuts the huge length down to the rest of the line. The fields
// are views into the line and live no longer than it does.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

// The whole field has to be the number: "12x", " 12" and "+12" fail, and so does a value too large
// for T. For a double, from_chars also takes "nan" and "inf", so a caller that needs a finite
// value checks that itself, as Open does for times.
template <typename T>
bool ReadNumber(std::string_view field, T& value) {
    const char* end = field.data() + field.size();
    const auto r = std::from_chars(field.data(), end, value);
    return r.ec == std::errc{} && r.ptr == end && !field.empty();
}

// "ch<channel>_V" or "ch<channel>_V_<n>"; the counts column is the same with "counts".
bool ReadColumnPair(std::string_view volts, std::string_view counts, std::int16_t& channel) {
    if (!volts.starts_with("ch") || !counts.starts_with("ch")) {
        return false;
    }
    const std::size_t digitsEnd = volts.find('_');
    // An underscore at position 2 means there are no digits between "ch" and "_".
    if (digitsEnd == std::string_view::npos || digitsEnd == 2) {
        return false;
    }
    const std::string_view digits = volts.substr(2, digitsEnd - 2);
    // The digits are checked one by one first because ReadNumber alone would take a minus sign, as
    // in "ch-1_V".
    if (digits.find_first_not_of("0123456789") != std::string_view::npos ||
        !ReadNumber(digits, channel)) {
        return false;
    }
    std::string_view rest = volts.substr(digitsEnd);
    if (!rest.starts_with("_V")) {
        return false;
    }
    const std::string_view suffix = rest.substr(2);
    if (!suffix.empty()) {
        int n = 0;
        // The first column of a channel has no number, so repeats count from 2: "ch3_V_2" is
        // taken, "ch3_V_1" is not. The digits and suffix are then reused as written, so the counts
        // column must be exactly "ch3_counts_2".
        if (!suffix.starts_with("_") || !ReadNumber(suffix.substr(1), n) || n < 2) {
            return false;
        }
    }
    std::string expected = "ch";
    expected += digits;
    expected += "_counts";
    expected += suffix;
    return counts == expected;
}

// LineReader cuts at '\n' alone, so a file with CRLF line ends leaves a '\r' that would spoil the
// last field.
void StripCr(std::string_view& line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
}

// The time base's rates are 10^7 / tics: an estimate that close to one is that one.
double SnappedRate(double estimate) {
    // With the time base at 10^7, an estimate of 9999.9999 gives 1000 tics and snaps to 10000. An
    // estimate of 3000.1 gives 3333 tics, whose rate of about 3000.3 is too far off, so the
    // estimate stays. The negated test also sends a not-a-number estimate back unchanged.
    if (!(estimate > 0.0) || !std::isfinite(estimate)) {
        return estimate;
    }
    const double tics = std::round(DataExport::TimeBaseHz / estimate);
    if (tics >= 1.0 && tics < 2147483648.0) {
        const double rate = DataExport::TimeBaseHz / tics;
        if (std::fabs(rate - estimate) <= 1e-6 * rate) {
            return rate;
        }
    }
    return estimate;
}

// The tolerance scales with the larger of the two, so their order does not matter: at 1e-6, 10000
// and 10000.005 are equal, 10000 and 10000.02 are not.
bool NearlyEqual(double a, double b, double relative) {
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// A whole sample number when `seconds` is one at `rate`.
std::optional<std::int64_t> SampleNumberAt(double seconds, double rate) {
    // At 1000 Hz, 2.5 s gives sample 2500, while 2.5004 s rounds to 2500 too but lies 0.0004 s
    // away from it and gives nothing. The limit 9e15 stays below 2^53, up to which a double holds
    // whole numbers exactly; written as a negation, it also turns away not-a-number. The tolerance
    // is 1e-9 s up to one second and relative beyond that.
    const double n = std::round(seconds * rate);
    if (!(std::fabs(n) < 9e15)) {
        return std::nullopt;
    }
    const auto k = static_cast<std::int64_t>(n);
    if (std::fabs(static_cast<double>(k) / rate - seconds) <=
        1e-9 * std::max(1.0, std::fabs(seconds))) {
        return k;
    }
    return std::nullopt;
}

// A missing field, a fraction such as 1.0 and a value outside T all give nothing; 40000 read as
// int16 is not wrapped. The parser stores whole numbers without a minus sign as unsigned, so those
// are compared as uint64: going through int64 first would make the largest ones negative.
template <typename T>
std::optional<T> IntegerField(const Json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(v);
    }
    const auto v = it->get<std::int64_t>();
    if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(v);
}

// Takes whole numbers as well as fractions.
std::optional<double> NumberField(const Json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<std::string> StringField(const Json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// volts, counts and channels run in parallel, one element per list entry in column order. fields
// counts the leading columns too: a recording of two entries has 2 + 4 = 6, and Open holds each
// row to that number.
struct Header {
    bool recording = false;
    std::vector<std::string> volts;
    std::vector<std::string> counts;
    std::vector<std::int16_t> channels;
    std::size_t fields = 0;
};

std::optional<Header> ReadHeader(std::string_view line) {
    StripCr(line);
    const std::vector<std::string_view> f = Split(line);
    Header h;
    std::size_t i = 0;
    if (!f.empty() && f[0] == "block") {
        h.recording = true;
        i = 1;
    }
    // The tests rely on their order: i is known to be in range before f[i] is read and before the
    // subtraction, which would wrap otherwise. "block,time_s,ch0_V,ch0_counts" has i = 1 and 4 - 1
    // - 1 = 2 columns left, an even number, so they form pairs.
    if (i >= f.size() || f[i] != "time_s" || (f.size() - i - 1) % 2 != 0) {
        return std::nullopt;
    }
    for (std::size_t k = i + 1; k < f.size(); k += 2) {
        std::int16_t channel = 0;
        if (!ReadColumnPair(f[k], f[k + 1], channel)) {
            return std::nullopt;
        }
        // Copied into strings because the fields are views into the reader's buffer, which the
        // next line read may overwrite.
        h.volts.emplace_back(f[k]);
        h.counts.emplace_back(f[k + 1]);
        h.channels.push_back(channel);
    }
    h.fields = f.size();
    return h;
}

// What the JSON says, once it is known to describe this CSV's columns.
struct SidecarFacts {
    std::vector<DataExport::ListEntry> entries;
    std::optional<double> timeRate;  // what time_s counts at
    bool boardRate = false;          // the board's own rate is known
    // 0 when the JSON does not give it; Open then leaves out the check for missing rows.
    std::int32_t samplesPerChannel = 0;
    std::optional<std::uint64_t> csvBytes;
    std::optional<std::uint32_t> csvCrc;
    bool stillRecording = false;
    std::optional<std::uint64_t> wholeCsvBytes;
    std::map<std::int64_t, std::pair<double, bool>> starts;  // block -> start_s, board clock
    std::map<std::int64_t, std::string> lostReasons;
    std::optional<std::int64_t> blocks;  // run, delivered or lost
};

// Nothing with `why` when the JSON is not a sidecar of these columns.
std::optional<SidecarFacts> ReadSidecarFacts(const Json& j, const Header& h, std::string& why) {
    // Two kinds of trouble are told apart: what ties the JSON to these columns must be there and
    // match, or the whole JSON is turned down with a reason in `why`; most other fields may be
    // missing and just stay empty in the facts.
    if (!j.is_object()) {
        why = "it is not a JSON object";
        return std::nullopt;
    }
    const auto kind = StringField(j, "kind");
    if (!kind || (*kind != "block" && *kind != "recording")) {
        why = "it names no kind of file (block or recording)";
        return std::nullopt;
    }
    if ((*kind == "recording") != h.recording) {
        why = "it describes " + std::string(*kind == "recording" ? "a recording" : "one block") +
              ", and the CSV holds " + (h.recording ? "a recording" : "one block");
        return std::nullopt;
    }
    const auto entries = j.find("entries");
    if (entries == j.end() || !entries->is_array() || entries->size() != h.volts.size()) {
        why = "its list entries are not the CSV's columns";
        return std::nullopt;
    }
    SidecarFacts facts;
    for (std::size_t i = 0; i < h.volts.size(); ++i) {
        const Json& e = (*entries)[i];
        // StringField gives an empty optional for a missing name, which compares unequal to the
        // header's string, so a missing column name counts as a wrong one. Entries must come in
        // the CSV's column order.
        if (!e.is_object() || StringField(e, "volts_column") != h.volts[i] ||
            StringField(e, "counts_column") != h.counts[i]) {
            why = "its list entries are not the CSV's columns";
            return std::nullopt;
        }
        const auto channel = IntegerField<std::int16_t>(e, "channel");
        const auto mode = IntegerField<std::int16_t>(e, "input_mode");
        const auto gain = NumberField(e, "gain");
        // The gain is held against the largest float while still a double, because it is narrowed
        // to float below and a value outside that range cannot be converted.
        if (!channel || *channel != h.channels[i] || !mode || !gain ||
            !(std::fabs(*gain) <= std::numeric_limits<float>::max())) {
            why = "list entry " + std::to_string(i + 1) + " has no channel, input mode or gain";
            return std::nullopt;
        }
        // The gain code may be missing; -1 stands for that.
        const auto code = IntegerField<std::int16_t>(e, "gain_code");
        facts.entries.push_back({*channel, *mode, static_cast<float>(*gain), code.value_or(-1)});
    }
    const auto actual = NumberField(j, "actual_rate_Hz");
    const auto column = NumberField(j, "time_column_rate_Hz");
    const auto requested = NumberField(j, "requested_rate_Hz");
    const auto positive = [](std::optional<double> v) { return v && *v > 0.0; };
    facts.boardRate = positive(actual);
    // The rate named for the time column comes first, then the board's actual rate, then the
    // requested one; zero and negative rates count as missing. boardRate looks at the actual rate
    // alone, so a usable timeRate can go with boardRate false.
    facts.timeRate = positive(column)      ? column
                     : positive(actual)    ? actual
                     : positive(requested) ? requested
                                           : std::nullopt;
    facts.samplesPerChannel = IntegerField<std::int32_t>(j, "samples_per_channel").value_or(0);
    facts.csvBytes = IntegerField<std::uint64_t>(j, "csv_bytes");
    // No checksum is accepted and leaves csvCrc empty, but one that is there must be eight
    // lower-case digits, or the whole JSON is turned down. The length test also guarantees the
    // eight characters that from_chars reads.
    if (const auto crc = StringField(j, "csv_crc32")) {
        std::uint32_t v = 0;
        if (crc->size() == 8 && crc->find_first_not_of("0123456789abcdef") == std::string::npos &&
            std::from_chars(crc->data(), crc->data() + 8, v, 16).ec == std::errc{}) {
            facts.csvCrc = v;
        } else {
            why = "its csv_crc32 is not 8 hexadecimal digits";
            return std::nullopt;
        }
    }
    if (h.recording) {
        const auto r = j.find("recording");
        if (r == j.end() || !r->is_object()) {
            why = "it has no recording section";
            return std::nullopt;
        }
        facts.stillRecording = StringField(*r, "state") == std::string("recording");
        facts.wholeCsvBytes = IntegerField<std::uint64_t>(*r, "whole_csv_bytes");
        facts.blocks = IntegerField<std::int64_t>(*r, "blocks");
        // Both lists may be missing, and elements without the needed fields are passed over. Where
        // a block is named twice, the later element wins.
        if (const auto lost = r->find("lost_blocks"); lost != r->end() && lost->is_array()) {
            for (const Json& l : *lost) {
                if (!l.is_object()) {
                    continue;
                }
                if (const auto b = IntegerField<std::int64_t>(l, "block")) {
                    facts.lostReasons[*b] = StringField(l, "reason").value_or("");
                }
            }
        }
        if (const auto starts = r->find("block_starts"); starts != r->end() && starts->is_array()) {
            for (const Json& s : *starts) {
                if (!s.is_object()) {
                    continue;
                }
                const auto b = IntegerField<std::int64_t>(s, "block");
                const auto t = NumberField(s, "start_s");
                if (b && t) {
                    // A start without a named clock counts as the board's.
                    facts.starts[*b] = {*t, StringField(s, "clock").value_or("board") == "board"};
                }
            }
        }
    }
    return facts;
}

std::string BlocksText(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " block" : " blocks");
}

}  // namespace

TraceFile::~TraceFile() {
    Close();
}

// May be called again at no cost: -1 marks a closed file, and ReadBlock tests for it. index_ is
// left as it is, so after a refused or cancelled Open it can hold part of a file while fd_ says
// that nothing can be read.
void TraceFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

OpenResult TraceFile::Open(const std::string& csvPath, const ReadProgress& progress) {
    Close();
    index_ = FileIndex{};
    index_.csvPath = csvPath;
    index_.sidecarPath = DataExport::SidecarPath(csvPath);
    // Each refusal goes through here so that the descriptor is closed before the reason is
    // returned.
    const auto refuse = [&](const std::string& why) {
        Close();
        return OpenResult{ReadOutcome::Refused, why};
    };
    do {
        fd_ = ::open(csvPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        return refuse(Quoted(csvPath) + " could not be opened: " + SystemReason(errno) + ".");
    }
    struct stat st {};
    // Asked of the open descriptor and not of the path, so type and size belong to the very file
    // that is read, even if the path is given to another one meanwhile.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        return refuse(Quoted(csvPath) + " is not a regular file.");
    }
    index_.bytes = static_cast<std::uint64_t>(st.st_size);
    const std::string notOurs =
        Quoted(csvPath) + " is not a CSV written by Export or Record to CSV: ";

    LineReader lines(fd_, 0, index_.bytes, true);
    std::string_view line;
    std::uint64_t offset = 0;
    bool terminated = true;
    LineReader::Got got = lines.Next(line, offset, terminated);
    if (got == LineReader::Got::Failed) {
        return refuse(Quoted(csvPath) + " could not be read: " + SystemReason(lines.Error()) + ".");
    }
    if (got == LineReader::Got::End) {
        return refuse(notOurs + "it is empty.");
    }
    if (got == LineReader::Got::TooLong) {
        return refuse(notOurs + "its first line is longer than any header it writes.");
    }
    const std::optional<Header> header = ReadHeader(line);
    if (!header) {
        return refuse(notOurs +
                      "its first line is not time_s (after block, for a recording) followed by "
                      "a volts and a counts column per list entry.");
    }
    // A header cut off right after a column pair still reads well, just with fewer entries than
    // were written, so a missing line end is reason enough to refuse.
    if (!terminated) {
        return refuse(notOurs + "it ends inside its first line.");
    }
    index_.recording = header->recording;

    // Rows: counted, and cut into blocks by the block column.
    std::uint64_t lineNumber = 1;
    std::uint64_t lastReport = 0;
    for (;;) {
        got = lines.Next(line, offset, terminated);
        // Done moves when a chunk is read and not with each line, so progress is reported once per
        // chunk. A false answer from the callback cancels and closes the file.
        if (progress && lines.Done() != lastReport) {
            lastReport = lines.Done();
            if (!progress(lastReport, index_.bytes)) {
                Close();
                return {ReadOutcome::Cancelled, "Opening " + Quoted(csvPath) + " was cancelled."};
            }
        }
        if (got == LineReader::Got::End) {
            break;
        }
        if (got == LineReader::Got::Failed) {
            return refuse(Quoted(csvPath) + " could not be read: " + SystemReason(lines.Error()) +
                          ".");
        }
        ++lineNumber;
        if (got == LineReader::Got::TooLong) {
            index_.notes.push_back("Line " + std::to_string(lineNumber) +
                                   " is longer than any row it writes; the file is read up to "
                                   "the line before it.");
            break;
        }
        StripCr(line);
        // The comma count, the block number and the time are checked here. The volts and counts
        // are first read as numbers in ReadBlock, so a row with a bad value is still counted in
        // its block.
        const auto commas = static_cast<std::size_t>(std::count(line.begin(), line.end(), ','));
        std::int64_t number = 0;
        double time = 0.0;
        bool ok = commas + 1 == header->fields;
        if (ok) {
            const std::size_t firstComma = line.find(',');
            const std::string_view first = line.substr(0, firstComma);
            std::string_view timeText = first;
            if (header->recording) {
                const std::size_t second = line.find(',', firstComma + 1);
                timeText = line.substr(firstComma + 1, second - firstComma - 1);
                // In a file of one block the first field is the time and number stays 0, so its
                // rows all fall into block 0.
                ok = ReadNumber(first, number) && number >= 0;
            }
            ok = ok && ReadNumber(timeText, time) && std::isfinite(time);
        }
        // Block numbers may repeat or jump ahead but not fall back: after 4, 4, 5 a row of block 4
        // ends the reading. This keeps each block in one run of bytes and index_.blocks in rising
        // order, which PositionOf's binary search needs.
        if (ok && !index_.blocks.empty() && number < index_.blocks.back().number) {
            index_.notes.push_back("Line " + std::to_string(lineNumber) + " belongs to block " +
                                   std::to_string(number) + ", after block " +
                                   std::to_string(index_.blocks.back().number) +
                                   "; the file is read up to the line before it.");
            break;
        }
        if (!ok) {
            // A bad row without a line end is taken for the cut end of the file and marks the last
            // block as cut short; a bad row with one is foreign content, and the block before it
            // keeps its standing.
            if (!terminated) {
                index_.notes.push_back("The file ends inside line " + std::to_string(lineNumber) +
                                       ", which is left out: it was cut short.");
                if (!index_.blocks.empty()) {
                    index_.blocks.back().cutShort = true;
                }
            } else {
                index_.notes.push_back("Line " + std::to_string(lineNumber) +
                                       " is not a row of the file's columns; the file is read "
                                       "up to the line before it.");
            }
            break;
        }
        if (!terminated) {
            // Whole as far as it goes, but its last field may have lost digits.
            index_.notes.push_back("The file ends inside line " + std::to_string(lineNumber) +
                                   ", which is left out: it was cut short.");
            if (!index_.blocks.empty()) {
                index_.blocks.back().cutShort = true;
            }
            break;
        }
        const std::uint64_t rowEnd = offset + line.size() + 1;
        // A change of number opens a new block. Numbers skipped on the way are not filled in here;
        // they are found as lost blocks further down.
        if (index_.blocks.empty() || number != index_.blocks.back().number) {
            FileBlock b;
            b.number = number;
            b.offset = offset;
            b.firstLine = lineNumber;
            b.firstTime = time;
            index_.blocks.push_back(b);
        }
        FileBlock& b = index_.blocks.back();
        b.end = rowEnd;
        ++b.rows;
        b.lastTime = time;
    }
    // The checksum covers the whole file only when every byte was read.
    const bool wholeFileRead = lines.Done() == index_.bytes;
    // After an early stop this may cover just part of the file, which is why it is compared below
    // under wholeFileRead alone. As the reader works ahead in chunks, the whole file can have been
    // read even though the rows stopped before its end.
    index_.crc32 = lines.Crc();

    // The JSON beside it.
    std::optional<SidecarFacts> facts;
    {
        std::ifstream in(index_.sidecarPath, std::ios::binary);
        if (!in) {
            index_.sidecar = SidecarUse::Missing;
            index_.notes.push_back("There is no settings file " + Quoted(index_.sidecarPath) +
                                   " beside it: the list entries' modes and ranges are not "
                                   "known, and the rate is read from the time column.");
        } else {
            // The size is taken first so that a file over the limit is turned down before memory
            // is set aside for it. A failed tellg gives -1, which becomes 0; the empty text then
            // fails to parse.
            in.seekg(0, std::ios::end);
            const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
            in.seekg(0);
            std::string why;
            if (size > kSidecarLimit) {
                why = "it is larger than any settings file";
            } else {
                std::string text(static_cast<std::size_t>(size), '\0');
                in.read(text.data(), static_cast<std::streamsize>(size));
                // With exceptions switched off by the last argument, bad JSON comes back as a
                // discarded value instead of a throw.
                const Json j = Json::parse(text, nullptr, false);
                if (j.is_discarded()) {
                    why = "it is not JSON";
                } else {
                    facts = ReadSidecarFacts(j, *header, why);
                }
            }
            if (!facts) {
                index_.sidecar = SidecarUse::Unreadable;
                index_.notes.push_back("The settings file " + Quoted(index_.sidecarPath) +
                                       " is not used: " + why +
                                       ". The list entries' modes and ranges are not known, and "
                                       "the rate is read from the time column.");
            }
        }
    }
    if (facts) {
        std::string why;
        // Shorter than written: the same file cut short (a copy that stopped, a full disk),
        // whose columns the JSON still names; longer, it is another file, unless the
        // recording was still writing it.
        const bool shorter = facts->csvBytes && index_.bytes < *facts->csvBytes;
        // Being shorter is no reason to drop the settings. With 5000 bytes written, a file of 4200
        // keeps them and has its last block marked; one of 5600 fails the next test, unless the
        // recording was still running when the JSON was written.
        if (shorter) {
            index_.notes.push_back("The file is shorter than the " +
                                   std::to_string(*facts->csvBytes) +
                                   " bytes it was written with: it was cut short.");
            if (!index_.blocks.empty()) {
                index_.blocks.back().cutShort = true;
            }
        }
        if (facts->csvBytes && index_.bytes > *facts->csvBytes && !facts->stillRecording) {
            why = "it was written for a CSV of " + std::to_string(*facts->csvBytes) +
                  " bytes, and this one has " + std::to_string(index_.bytes);
        } else if (facts->csvCrc && wholeFileRead && !facts->stillRecording &&
                   (!facts->csvBytes || *facts->csvBytes == index_.bytes) &&
                   *facts->csvCrc != index_.crc32) {
            why = "the CSV's checksum is not the one it was written with";
        }
        if (why.empty() && facts->timeRate) {
            // The time column must count at the rate the JSON gives.
            for (const FileBlock& b : index_.blocks) {
                // The first block with two rows or more decides. 1001 rows from 0 s to 0.1 s have
                // 1000 steps between them, so the column counts at 10000 Hz.
                if (b.rows >= 2) {
                    const double estimate =
                        static_cast<double>(b.rows - 1) / (b.lastTime - b.firstTime);
                    if (!NearlyEqual(estimate, *facts->timeRate, 1e-6)) {
                        why = "its rate is not the one the CSV's time column counts at";
                    }
                    break;
                }
            }
        }
        // Dropping the facts here makes all that follows act as if there were no JSON: entries are
        // marked as not described and the rate is estimated.
        if (!why.empty()) {
            index_.sidecar = SidecarUse::Disagrees;
            index_.notes.push_back("The settings file " + Quoted(index_.sidecarPath) +
                                   " does not belong to this CSV (" + why +
                                   "): it is not used. The list entries' modes and ranges are "
                                   "not known, and the rate is read from the time column.");
            facts.reset();
        } else {
            index_.sidecar = SidecarUse::Read;
            if (facts->stillRecording) {
                index_.notes.push_back(
                    "The recording was still running when its settings were last written.");
            }
        }
    }

    // Entries keep the column order, which ReadBlock relies on when it fills the array by field.
    // Without facts the channel still comes from the header, and `described` tells LegendText to
    // say that mode and range are not known.
    for (std::size_t i = 0; i < header->volts.size(); ++i) {
        ViewerEntry e;
        e.column = header->volts[i];
        if (facts) {
            e.entry = facts->entries[i];
        } else {
            e.entry.channel = header->channels[i];
            e.described = false;
        }
        index_.entries.push_back(e);
    }

    // The rate: the JSON's, else estimated from the first block of two rows or more.
    if (facts && facts->timeRate) {
        index_.rate = *facts->timeRate;
        index_.rateKnown = facts->boardRate;
        if (!facts->boardRate) {
            index_.notes.push_back(
                "The board's own rate is not known (external clock): times "
                "count at the rate the request held.");
        }
    } else {
        for (const FileBlock& b : index_.blocks) {
            // The times must differ as well, since their difference is the divisor.
            if (b.rows >= 2 && b.lastTime > b.firstTime) {
                index_.rate =
                    SnappedRate(static_cast<double>(b.rows - 1) / (b.lastTime - b.firstTime));
                break;
            }
        }
        // The fallback keeps the rate positive and finite, as it must be for turning times into
        // sample numbers and back.
        if (!(index_.rate > 0.0) || !std::isfinite(index_.rate)) {
            index_.rate = 1.0;
            index_.notes.push_back("The rate is not known: samples are one second apart.");
        }
        index_.rateKnown = false;
    }
    index_.samplesPerChannel = facts ? facts->samplesPerChannel : 0;

    // Where each block starts, what the recording lost, what was cut short.
    for (FileBlock& b : index_.blocks) {
        // Blocks that the JSON gives no start for keep startSeconds empty, and ReadBlock falls
        // back to their first time.
        if (facts) {
            if (const auto it = facts->starts.find(b.number); it != facts->starts.end()) {
                b.startSeconds = it->second.first;
                b.boardClock = it->second.second;
            }
        }
    }
    if (index_.recording) {
        // The set merges gaps in the numbering with the losses named by the JSON, without
        // duplicates and in rising order, so the note can name the front one as the first. Blocks
        // 0, 1 and 4 in the file give 2 and 3 as lost. The size limit keeps a jump to a huge
        // number from filling the memory.
        std::set<std::int64_t> lost;
        std::int64_t expected = 0;
        for (const FileBlock& b : index_.blocks) {
            for (std::int64_t k = expected; k < b.number && lost.size() < 100000; ++k) {
                lost.insert(k);
            }
            expected = b.number + 1;
        }
        if (facts) {
            // The JSON can name lost blocks after the last one in the file, where no gap shows
            // them. Numbers whose block is in the file after all are dropped by PositionOf below.
            for (const auto& [k, reason] : facts->lostReasons) {
                if (k >= 0 && (index_.blocks.empty() || k != index_.blocks.back().number)) {
                    lost.insert(k);
                }
            }
        }
        for (const std::int64_t k : lost) {
            if (PositionOf(k)) {
                continue;
            }
            std::string reason;
            if (facts) {
                if (const auto it = facts->lostReasons.find(k); it != facts->lostReasons.end()) {
                    reason = it->second;
                }
            }
            index_.lost.push_back({k, reason});
        }
        if (!index_.lost.empty()) {
            index_.notes.push_back("The recording lost " +
                                   BlocksText(static_cast<std::int64_t>(index_.lost.size())) +
                                   " (first: block " + std::to_string(index_.lost.front().block) +
                                   "); the blocks after them keep their times.");
        }
        if (facts && facts->blocks && !index_.blocks.empty() && !facts->stillRecording) {
            const std::int64_t last = index_.blocks.back().number;
            // Blocks count from 0, so 10 blocks should end with number 9; a file whose last one is
            // 7 gives 10 - 1 - 7 = 2 missing.
            const std::int64_t missingAtEnd = *facts->blocks - 1 - last;
            if (missingAtEnd > 0) {
                index_.notes.push_back("The recording ran " + BlocksText(*facts->blocks) +
                                       "; the file ends after block " + std::to_string(last) + ".");
            }
        }
    }
    if (!index_.blocks.empty() && facts) {
        FileBlock& last = index_.blocks.back();
        const bool pastWhole = facts->wholeCsvBytes && !facts->stillRecording &&
                               index_.bytes > *facts->wholeCsvBytes &&
                               last.offset >= *facts->wholeCsvBytes;
        // An unknown sample count of 0 switches this test off. With 1000 samples per channel and
        // 640 rows, the last block is marked as cut short; if it was marked before, no second note
        // is added.
        const bool fewer = facts->samplesPerChannel > 0 && last.rows < facts->samplesPerChannel;
        if ((pastWhole || fewer) && !last.cutShort) {
            last.cutShort = true;
            index_.notes.push_back("Block " + std::to_string(last.number) + " holds " +
                                   std::to_string(last.rows) + " of its rows: it was cut short.");
        }
    }
    // A file with a good header and no rows is still opened, with a note and an empty block list.
    if (index_.blocks.empty()) {
        index_.notes.push_back("The file holds no rows.");
    }
    return {ReadOutcome::Read, {}};
}

// Binary search, which holds because Open stops at the first falling number. lower_bound gives the
// first block not below `number`, so equality has to be tested too: with blocks 0, 1 and 4, asking
// for 3 lands on 4 and gives nothing, while 4 gives position 2.
std::optional<std::size_t> TraceFile::PositionOf(std::int64_t number) const {
    const auto it =
        std::lower_bound(index_.blocks.begin(), index_.blocks.end(), number,
                         [](const FileBlock& b, std::int64_t n) { return b.number < n; });
    if (it == index_.blocks.end() || it->number != number) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - index_.blocks.begin());
}

BlockRead TraceFile::ReadBlock(std::size_t position, const ReadProgress& progress) {
    BlockRead result;
    if (fd_ < 0 || position >= index_.blocks.size()) {
        result.message = "There is no such block in the file.";
        return result;
    }
    const FileBlock& b = index_.blocks[position];
    const std::size_t entries = index_.entries.size();
    // Fields ahead of the first volts column: block and time in a recording, the time alone
    // otherwise.
    const std::size_t skip = index_.recording ? 2 : 1;
    const auto rows = static_cast<std::int32_t>(
        std::min<std::int64_t>(b.rows, std::numeric_limits<std::int32_t>::max()));
    // Filled in place, in the file's order: the block is never held twice.
    VantrelLibrary::VoltsArray volts(static_cast<std::int32_t>(entries), rows);
    // Limited to the block's own bytes, so a neighbouring block is not read. The checksum is off,
    // since one over part of the file could not be compared with anything.
    LineReader lines(fd_, b.offset, b.end, false);
    std::string_view line;
    std::uint64_t offset = 0;
    bool terminated = true;
    std::int32_t read = 0;
    std::uint64_t lastReport = 0;
    std::string problem;
    const std::uint64_t total = b.end - b.offset;
    while (read < rows) {
        const LineReader::Got got = lines.Next(line, offset, terminated);
        if (progress && lines.Done() != lastReport) {
            lastReport = lines.Done();
            // Done is a position in the file, so the block's offset is taken off to report
            // progress within the block.
            if (!progress(lastReport - b.offset, total)) {
                result.outcome = ReadOutcome::Cancelled;
                result.message = "Reading block " + std::to_string(b.number) + " was cancelled.";
                return result;
            }
        }
        if (got == LineReader::Got::Failed) {
            result.message =
                Quoted(index_.csvPath) + " could not be read: " + SystemReason(lines.Error()) + ".";
            return result;
        }
        if (got != LineReader::Got::Line) {
            problem = "the file is shorter than when it was opened";
            break;
        }
        StripCr(line);
        std::size_t start = 0;
        std::size_t field = 0;
        bool ok = true;
        // Without a comma, start wraps round to 0, but ok is then false and both loops stop before
        // it is used.
        for (std::size_t k = 0; k < skip && ok; ++k) {
            const std::size_t comma = line.find(',', start);
            ok = comma != std::string_view::npos;
            start = comma + 1;
        }
        for (; ok && field < entries; ++field) {
            std::size_t comma = line.find(',', start);
            double v = 0.0;
            ok =
                comma != std::string_view::npos && ReadNumber(line.substr(start, comma - start), v);
            if (!ok) {
                break;
            }
            start = comma + 1;
            comma = line.find(',', start);
            std::int32_t counts = 0;
            // The counts are read to check the row and then thrown away; just the volts are kept.
            // In the last column comma is npos, and substr takes the rest of the line.
            ok = ReadNumber(line.substr(start, comma - start), counts);
            start = comma == std::string_view::npos ? line.size() : comma + 1;
            volts(static_cast<std::int32_t>(field), read) = v;
        }
        if (!ok) {
            problem = "line " + std::to_string(b.firstLine + static_cast<std::uint64_t>(read)) +
                      " does not read as numbers";
            break;
        }
        ++read;
    }
    ViewerBlock& block = result.block;
    block.entries = index_.entries;
    block.samples = read;
    block.rate = index_.rate;
    block.number = b.number;
    // The JSON's start goes before the time of the first row. That time is taken as board time; a
    // start by another clock gives no firstSample, because it cannot be placed on the board's
    // sample count.
    const double start = b.startSeconds.value_or(b.firstTime);
    const bool boardClock = b.startSeconds ? b.boardClock : true;
    block.firstSample = boardClock ? SampleNumberAt(start, block.rate) : std::nullopt;
    block.startSeconds = start;
    if (read == rows) {
        block.volts = std::move(volts);
    } else {
        // The array holds sample after sample with the entries side by side, so the rows read are
        // its front part: 4 entries with 250 of 1000 rows read are the first 1000 values. A fully
        // read block is moved instead and not copied.
        VantrelLibrary::VoltsArray part(static_cast<std::int32_t>(entries), read);
        const auto whole = volts.Data();
        std::copy(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(part.Data().size()),
                  part.Data().begin());
        block.volts = std::move(part);
    }
    // Run after the array has been cut to the rows read, so unfilled rows do not enter the
    // statistics.
    ComputeStatistics(block);
    // A block that broke off still counts as read, with the rows up to that point and a message
    // saying why. A problem met now goes before the cut found by Open, as just one message is
    // given.
    result.outcome = ReadOutcome::Read;
    if (!problem.empty()) {
        result.message = "Block " + std::to_string(b.number) + " is shown up to its row " +
                         std::to_string(read) + ": " + problem + ".";
    } else if (b.cutShort) {
        result.message = "Block " + std::to_string(b.number) + " was cut short: it holds " +
                         std::to_string(read) + " rows.";
    }
    return result;
}

}  // namespace TraceViewer
