/*
 * Builds and checks the text that carries FFTW's wisdom between runs, and names the path it is
 * kept under. Writer and reader build the header with the same function, so wisdom comes back only
 * for the identical version string; each refusal is an empty string.
 */
#include "analysis/WisdomFile.h"

#include <cstdlib>

namespace SignalAnalysis {

namespace {
constexpr std::string_view kFirstLine = "nulbase FFTW wisdom of ";
// FFTW's own text opens so.
constexpr std::string_view kWisdomStart = "(fftw-";

std::string Header(std::string_view fftwVersion) {
    std::string header(kFirstLine);
    header += fftwVersion;
    header += '\n';
    return header;
}

// A relative path would depend on the directory the program starts in, so it counts as unset.
std::string AbsoluteOrEmpty(const char* value) {
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}
}  // namespace

std::string WisdomFileText(std::string_view wisdom, std::string_view fftwVersion) {
    return Header(fftwVersion) + std::string(wisdom);
}

std::string WisdomOfFileText(std::string_view text, std::string_view fftwVersion) {
    const std::string header = Header(fftwVersion);
    if (text.size() > WisdomFileLimit || fftwVersion.empty() ||
        fftwVersion.find('\n') != std::string_view::npos || !text.starts_with(header)) {
        return {};
    }
    const std::string_view wisdom = text.substr(header.size());
    // FFTW takes its wisdom as a C string, so a NUL inside would cut the text short.
    if (!wisdom.starts_with(kWisdomStart) || wisdom.find('\0') != std::string_view::npos) {
        return {};
    }
    return std::string(wisdom);
}

std::string DefaultWisdomFile() {
    std::string cache = AbsoluteOrEmpty(std::getenv("XDG_CACHE_HOME"));
    if (cache.empty()) {
        const std::string home = AbsoluteOrEmpty(std::getenv("HOME"));
        if (home.empty()) {
            return {};
        }
        cache = home + "/.cache";
    }
    return cache + "/nulbase/fftw-wisdom";
}

}  // namespace SignalAnalysis
