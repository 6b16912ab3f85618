/*
 * Decides whether a name opens the driver by dropping at most one trailing "$" and comparing the
 * rest, ignoring case, with the two accepted spellings.
 */
#include "component/DriverName.h"

#include <algorithm>
#include <cctype>

namespace VnsrLib {

namespace {
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}
}  // namespace

bool DriverNameOpens(const std::string& name) {
    std::string base = name;
    // "trx5520$" becomes "trx5520" and matches, while "TRX5520$$" keeps one "$" and fails.
    if (!base.empty() && base.back() == '$') {
        base.pop_back();
    }
    return SameIgnoringCase(base, DriverName) || SameIgnoringCase(base, "*.DLL");
}

}  // namespace VnsrLib
