#pragma once
// Where the results go: `sqlite:PATH`, a PostgreSQL URI as libpq takes it, or the default file
// in the user's data folder. A URL holding a password is refused: it would sit on the command
// line, in settings and in messages; libpq's password file, service file and environment
// carry it instead.

#include <optional>
#include <string>

#include "results/Connection.h"

namespace TestResults {

inline constexpr std::size_t kLongestUrl = 4096;

struct DatabaseUrl {
    Engine engine = Engine::Sqlite;
    std::string path;         // SQLite: the file
    std::string uri;          // PostgreSQL: as typed, for libpq
    bool makeFolder = false;  // the default file: its folder is made when it is missing
    // The URL as messages and the spool show it.
    std::string Shown() const { return engine == Engine::Sqlite ? "sqlite:" + path : uri; }
    bool SameDatabase(const DatabaseUrl& other) const {
        return engine == other.engine && path == other.path && uri == other.uri;
    }
};

struct UrlParse {
    std::optional<DatabaseUrl> url;
    std::string problem;  // why it was refused; never repeats a password
};

UrlParse ParseDatabaseUrl(const std::string& text);

// The folder nulbase keeps its data in: $XDG_DATA_HOME/nulbase, else ~/.local/share/nulbase;
// nothing when neither is set. The values are passed in, so tests give their own.
std::optional<std::string> DataFolder(const char* xdgDataHome, const char* home);
// The same from this process's environment.
std::optional<std::string> DataFolder();

// The default database and the spool folder beside it, in a data folder.
std::string DefaultDatabasePath(const std::string& dataFolder);
DatabaseUrl DefaultDatabase(const std::string& dataFolder);
std::string SpoolFolder(const std::string& dataFolder);

}  // namespace TestResults
