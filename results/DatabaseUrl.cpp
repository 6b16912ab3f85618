#include "results/DatabaseUrl.h"

#include <libpq-fe.h>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace TestResults {

namespace {
constexpr std::string_view kSqlitePrefix = "sqlite:";

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

constexpr const char* kPasswordRefusal =
    "the database URL holds a password; put it in the password file (~/.pgpass or "
    "PGPASSFILE), a service file (PGSERVICEFILE) or PGPASSWORD instead";

// Seen in the text itself before libpq reads it, so that none of libpq's reasons (which quote
// the part they could not read) can carry one.
bool PasswordInText(const std::string& text) {
    const std::size_t authority = text.find("://") + 3;
    const std::size_t authorityEnd = text.find_first_of("/?", authority);
    const std::string host =
        text.substr(authority, authorityEnd == std::string::npos ? std::string::npos
                                                                 : authorityEnd - authority);
    const std::size_t at = host.rfind('@');
    if (at != std::string::npos && host.substr(0, at).find(':') != std::string::npos) {
        return true;
    }
    const std::size_t query = text.find('?');
    if (query == std::string::npos) {
        return false;
    }
    const std::string q = "&" + text.substr(query + 1);
    return q.find("&password=") != std::string::npos;
}

// One port, or one per host separated by commas; an empty one means the default.
bool PortsOk(std::string_view ports) {
    while (true) {
        const std::size_t comma = ports.find(',');
        const std::string_view port = ports.substr(0, comma);
        if (!port.empty()) {
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
                return false;
            }
            const int n = std::stoi(std::string(port));
            if (n < 1 || n > 65535) {
                return false;
            }
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        ports.remove_prefix(comma + 1);
    }
}

struct OptionsFree {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
}  // namespace

UrlParse ParseDatabaseUrl(const std::string& text) {
    if (text.size() > kLongestUrl) {
        return {std::nullopt,
                "the database URL is longer than " + std::to_string(kLongestUrl) + " characters"};
    }
    if (text.find('\0') != std::string::npos) {
        return {std::nullopt, "the database URL holds a NUL character"};
    }
    if (StartsWith(text, kSqlitePrefix)) {
        DatabaseUrl url;
        url.engine = Engine::Sqlite;
        url.path = text.substr(kSqlitePrefix.size());
        if (url.path.empty()) {
            return {std::nullopt, "sqlite: needs a file name (sqlite:PATH)"};
        }
        return {url, {}};
    }
    if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://")) {
        if (PasswordInText(text)) {
            return {std::nullopt, kPasswordRefusal};
        }
        char* error = nullptr;
        std::unique_ptr<PQconninfoOption, OptionsFree> options(
            PQconninfoParse(text.c_str(), &error));
        if (!options) {
            // libpq's reason names the part it could not read; a password is checked below,
            // so a URL that fails here is shown by its reason only.
            std::string reason = error != nullptr ? error : "out of memory";
            PQfreemem(error);
            while (!reason.empty() && reason.back() == '\n') {
                reason.pop_back();
            }
            return {std::nullopt, "the PostgreSQL URI cannot be read: " + reason};
        }
        for (const PQconninfoOption* o = options.get(); o->keyword != nullptr; ++o) {
            if (std::string_view(o->keyword) == "password" && o->val != nullptr) {
                return {std::nullopt, kPasswordRefusal};
            }
            // libpq reads the port only when it connects; a station should hear of a bad one
            // now, not from every spooled run.
            if (std::string_view(o->keyword) == "port" && o->val != nullptr && !PortsOk(o->val)) {
                return {std::nullopt,
                        "the PostgreSQL URI cannot be read: a port is not a number from 1 to "
                        "65535"};
            }
        }
        DatabaseUrl url;
        url.engine = Engine::Postgres;
        url.uri = text;
        return {url, {}};
    }
    return {std::nullopt,
            "use sqlite:PATH or a PostgreSQL URI (postgresql://user@host:port/dbname)"};
}

std::optional<std::string> DataFolder(const char* xdgDataHome, const char* home) {
    // The base directory rules: a relative XDG_DATA_HOME is to be ignored.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return std::string(xdgDataHome) + "/nulbase";
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/nulbase";
    }
    return std::nullopt;
}

std::optional<std::string> DataFolder() {
    return DataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string DefaultDatabasePath(const std::string& dataFolder) {
    return dataFolder + "/results.sqlite";
}

DatabaseUrl DefaultDatabase(const std::string& dataFolder) {
    DatabaseUrl url;
    url.engine = Engine::Sqlite;
    url.path = DefaultDatabasePath(dataFolder);
    url.makeFolder = true;
    return url;
}

std::string SpoolFolder(const std::string& dataFolder) {
    return dataFolder + "/spool";
}

}  // namespace TestResults
