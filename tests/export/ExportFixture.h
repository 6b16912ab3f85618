/*
 * Gives each test a private folder on disk, whole-file reads and writes to plant and inspect the
 * files there, and the sample data plus matching description that an export takes. A test keeps
 * the folder object alive while it looks at results, since its destructor deletes everything. The
 * Block must likewise outlive its view, which holds pointers into the block's vectors.
 */
#pragma once
// Temporary folders, file reading and a small block for the export tests.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/AcquisitionDescription.h"

namespace ExportTest {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nulbase-export-XXXXXX");
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        // mkdtemp fills in the X's inside pattern itself, so the path is taken only after the
        // call.
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // Gives the owner's rights back first, as a folder without them could not be emptied; the
        // error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // An empty name yields the folder's path with a trailing slash.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }
    // Every name in the folder, so a test sees a temporary file left behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            names.push_back(e.path().filename().string());
        }
        // Directory order is unspecified; sorting lets tests compare with ElementsAre.
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Block data in the window's layout: channel index fastest.
struct Block {
    std::int32_t channels = 0;
    std::int32_t samples = 0;
    // Must stay declared before counts, whose initializer uses volts.size().
    std::vector<double> volts;
    std::vector<std::int32_t> counts;
    Block(std::int32_t c, std::int32_t s)
        : channels(c),
          samples(s),
          volts(static_cast<std::size_t>(c) * static_cast<std::size_t>(s)),
          counts(volts.size()) {}
    DataExport::BlockView View() const { return {channels, samples, volts.data(), counts.data()}; }
    // With 3 channels, channel 1 of sample 2 is at 2 * 3 + 1 = 7.
    double& V(std::int32_t c, std::int32_t s) {
        return volts[static_cast<std::size_t>(s) * static_cast<std::size_t>(channels) +
                     static_cast<std::size_t>(c)];
    }
    std::int32_t& C(std::int32_t c, std::int32_t s) {
        return counts[static_cast<std::size_t>(s) * static_cast<std::size_t>(channels) +
                      static_cast<std::size_t>(c)];
    }
};

inline DataExport::AcquisitionDescription Description(std::vector<std::int16_t> channels,
                                                      std::int32_t tics, std::int32_t samples) {
    DataExport::AcquisitionDescription d;
    for (const std::int16_t c : channels) {
        d.entries.push_back({c, 0, -1.0f, 0});
    }
    // Stays fixed whatever tics is; only ratePeriodTics follows the argument.
    d.requestedRate = 100000.0f;
    d.ratePeriodTics = tics;
    d.samplesPerChannel = samples;
    d.transfer = "DMA";
    d.programVersion = "0.1";
    return d;
}

}  // namespace ExportTest
