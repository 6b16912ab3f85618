// CSV export of a full block, with and without the sidecar's crc32 of the CSV, beside a plain
// write of the same bytes (through the page cache and uncached), the crc32 of those bytes alone,
// and beside its formatting alone, std::to_chars of one double, and the cost of recording one block
// beside the BufferReady path's block sizes (bench_acquisition).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "export/OutputFile.h"

namespace {

namespace fs = std::filesystem;

struct Block {
    std::int32_t channels;
    std::int32_t samples;
    std::vector<double> volts;
    std::vector<std::int32_t> counts;
    DataExport::BlockView View() const { return {channels, samples, volts.data(), counts.data()}; }
};

// Counts spread over the whole bipolar range and their volts at +/-10 V, so the doubles take
// as many digits as a board's do.
Block MakeBlock(std::int32_t channels, std::int32_t samples) {
    Block b{channels, samples, {}, {}};
    const std::size_t n = static_cast<std::size_t>(channels) * static_cast<std::size_t>(samples);
    b.volts.resize(n);
    b.counts.resize(n);
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b.counts[i] = static_cast<std::int32_t>(x % 65536) - 32768;
        b.volts[i] = b.counts[i] * (10.0 / 32768.0);
    }
    return b;
}

DataExport::AcquisitionDescription Describe(std::int32_t channels, std::int32_t samples) {
    DataExport::AcquisitionDescription d;
    for (std::int32_t c = 0; c < channels; ++c) {
        d.entries.push_back({static_cast<std::int16_t>(c), 0, -1.0f, 0});
    }
    d.requestedRate = 62500.0f;
    d.ratePeriodTics = 160;  // 16 channels at 62500 per second: the board's 1,000,000
    d.samplesPerChannel = samples;
    d.transfer = "DMA";
    d.programVersion = "bench";
    return d;
}

fs::path Folder() {
    const fs::path dir = fs::temp_directory_path() / ("nulbase-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

void Values(benchmark::State& state, const Block& b) {
    const double values = static_cast<double>(b.samples) * (1.0 + 2.0 * b.channels);
    state.counters["values"] = values;
    state.counters["ns_per_value"] = benchmark::Counter(
        values * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ExportBlock(benchmark::State& state, std::int32_t channels, std::int32_t samples,
                 bool checksum) {
    const Block b = MakeBlock(channels, samples);
    const auto d = Describe(channels, samples);
    const fs::path path = Folder() / "export.csv";
    DataExport::ExportOptions options;
    options.checksum = checksum;
    for (auto _ : state) {
        const auto r = DataExport::ExportBlockCsv(path.string(), d, b.View(), {}, options);
        if (r.outcome != DataExport::ExportOutcome::Written) {
            state.SkipWithError(r.message.c_str());
            break;
        }
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.counters["board_acquire_s"] = static_cast<double>(channels) * samples / 1e6;
    Values(state, b);
    fs::remove_all(path.parent_path());
}

// The same bytes through the same file (temporary, flush to disk, rename), no formatting:
// through the page cache as before, or uncached from page-aligned memory as the export now
// writes them, the disk's own share of an export.
void PlainWrite(benchmark::State& state, std::int32_t channels, std::int32_t samples,
                bool uncached) {
    const Block b = MakeBlock(channels, samples);
    const fs::path path = Folder() / "plain.csv";
    if (DataExport::ExportBlockCsv(path.string(), Describe(channels, samples), b.View()).outcome !=
        DataExport::ExportOutcome::Written) {
        state.SkipWithError("no CSV to copy");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::unique_ptr<char, decltype(&std::free)> bytes(
        static_cast<char*>(std::aligned_alloc(
            DataExport::DirectAlignment,
            (text.size() / DataExport::DirectAlignment + 1) * DataExport::DirectAlignment)),
        &std::free);
    std::memcpy(bytes.get(), text.data(), text.size());
    DataExport::OutputOptions options;
    options.uncached = uncached;
    for (auto _ : state) {
        DataExport::OutputFile out(options);
        if (!out.OpenReplacing(path.string())) {
            state.SkipWithError(out.Reason().c_str());
            break;
        }
        // In the export's own piece size.
        for (std::size_t at = 0; at < text.size(); at += 1 << 20) {
            out.Write(bytes.get() + at, std::min<std::size_t>(1 << 20, text.size() - at));
        }
        out.Commit();
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    Values(state, b);
    fs::remove_all(path.parent_path());
}

// The crc32 of an exported CSV's bytes in the export's piece size, on one thread: what the
// checksum asks of the writer thread (libdeflate's), beside zlib's own of the same bytes.
void Crc32Alone(benchmark::State& state, std::int32_t channels, std::int32_t samples, bool zlib) {
    const Block b = MakeBlock(channels, samples);
    const fs::path path = Folder() / "crc.csv";
    if (DataExport::ExportBlockCsv(path.string(), Describe(channels, samples), b.View()).outcome !=
        DataExport::ExportOutcome::Written) {
        state.SkipWithError("no CSV to checksum");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    for (auto _ : state) {
        std::uint32_t crc = 0;
        for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
            const std::size_t n = std::min<std::size_t>(1 << 20, bytes.size() - at);
            crc = zlib ? static_cast<std::uint32_t>(
                             crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), n))
                       : libdeflate_crc32(crc, bytes.data() + at, n);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
    fs::remove_all(path.parent_path());
}

// The formatting alone, into a sink that drops the text: the processor's share of an export.
void FormatRows(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    const Block b = MakeBlock(channels, samples);
    const auto d = Describe(channels, samples);
    const double rate = DataExport::TimeColumnRate(d);
    const auto drop = [](void*, const char*, std::size_t) { return true; };
    for (auto _ : state) {
        DataExport::CsvRowWriter rows(drop, nullptr, channels, false);
        rows.ShareTablesByRange(d.entries);
        rows.WriteRows(b.View(), 0, samples, 0, 0, rate);
        rows.Flush();
    }
    Values(state, b);
}

// std::to_chars of one double, shortest form: a time column's values and a board's volts.
void ToChars(benchmark::State& state, const std::vector<double>& values) {
    char text[32];
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const char* end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        bytes += static_cast<std::size_t>(end - text);
        benchmark::DoNotOptimize(text);
        i = i + 1 == values.size() ? 0 : i + 1;
    }
    state.counters["chars"] =
        static_cast<double>(bytes) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

std::vector<double> TimeColumn(std::int32_t samples) {
    const double rate = DataExport::TimeColumnRate(Describe(1, samples));
    std::vector<double> t(static_cast<std::size_t>(samples));
    for (std::size_t s = 0; s < t.size(); ++s) {
        t[s] = static_cast<double>(s) / rate;
    }
    return t;
}

// One block appended to a running recording, as each BufferReady does.
void RecordBlock(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    const Block b = MakeBlock(channels, samples);
    const auto d = Describe(channels, samples);
    const fs::path path = Folder() / "record.csv";
    const auto now = std::chrono::system_clock::now();
    DataExport::BlockRecorder recorder;
    recorder.Start(path.string(), d, now);
    int blocks = 0;
    for (auto _ : state) {
        if (!recorder.Append(d, b.View())) {
            state.SkipWithError(recorder.Message().c_str());
            break;
        }
        // A fresh file now and then, so the disk is not filled.
        if (++blocks % 50 == 0) {
            state.PauseTiming();
            recorder.Stop("bench");
            recorder.Start(path.string(), d, now);
            state.ResumeTiming();
        }
    }
    recorder.Stop("bench");
    Values(state, b);
    fs::remove_all(path.parent_path());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (const auto& [channels, samples] : {std::pair{16, 1000000}, {1, 1000000}}) {
        const std::string size = std::to_string(channels) + "x" + std::to_string(samples);
        // Wall time: the files' way to the disk is part of what the operator waits for.
        benchmark::RegisterBenchmark(("ExportCsv/" + size).c_str(), ExportBlock, channels, samples,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        // The same export without the sidecar's checksum: the checksum's cost is the difference.
        benchmark::RegisterBenchmark(("ExportCsvWithoutChecksum/" + size).c_str(), ExportBlock,
                                     channels, samples, false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Crc32/" + size).c_str(), Crc32Alone, channels, samples,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("Crc32Zlib/" + size).c_str(), Crc32Alone, channels, samples,
                                     true)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("PlainWrite/" + size).c_str(), PlainWrite, channels, samples,
                                     false)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark(("PlainWriteUncached/" + size).c_str(), PlainWrite, channels,
                                     samples, true)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    for (const auto& [channels, samples] : {std::pair{16, 1000000}, {1, 1000000}}) {
        const std::string size = std::to_string(channels) + "x" + std::to_string(samples);
        benchmark::RegisterBenchmark(("FormatRows/" + size).c_str(), FormatRows, channels, samples)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    static const std::vector<double> times = TimeColumn(1000000);
    static const std::vector<double> volts = MakeBlock(1, 1000000).volts;
    benchmark::RegisterBenchmark("ToChars/time", ToChars, times);
    benchmark::RegisterBenchmark("ToChars/volts", ToChars, volts);
    for (const auto& [channels, samples] : {std::pair{1, 5000}, {4, 5000}, {16, 100000}}) {
        const std::string size = std::to_string(channels) + "x" + std::to_string(samples);
        benchmark::RegisterBenchmark(("RecordBlock/" + size).c_str(), RecordBlock, channels,
                                     samples)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
