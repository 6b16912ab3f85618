// SQLite through its own C API: one connection per open, foreign keys on, a write-ahead log so
// readers never hold up a station's write, and a busy wait long enough for a line of stations
// writing into one file.
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "results/Connection.h"

namespace TestResults {

namespace {
// Writers queue on the file's lock; a run's transaction takes milliseconds, so a station that
// waits this long has met a lock that is not going away (a stuck process), and spools.
constexpr int kBusyTimeoutMs = 30000;

class SqliteRow final : public Row {
  public:
    explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
    bool IsNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    std::string TextAt(int column) const override {
        const auto* text = sqlite3_column_text(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text),
                                             static_cast<std::size_t>(size));
    }
    std::int64_t IntAt(int column) const override {
        return sqlite3_column_int64(statement_, column);
    }
    double DoubleAt(int column) const override { return sqlite3_column_double(statement_, column); }

  private:
    sqlite3_stmt* statement_;
};

class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql, const std::string& shown) : db_(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()) + 1, &statement_,
                               nullptr) != SQLITE_OK) {
            throw DatabaseError(shown + ": " + sqlite3_errmsg(db));
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }

    void Bind(const std::vector<Value>& params, const std::string& shown) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            const Value& v = params[i];
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(v)) {
                rc = sqlite3_bind_null(statement_, index);
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                rc = sqlite3_bind_int64(statement_, index, *n);
            } else if (const auto* d = std::get_if<double>(&v)) {
                // SQLite would store NaN as NULL anyway; saying so keeps both engines alike.
                rc = std::isnan(*d) ? sqlite3_bind_null(statement_, index)
                                    : sqlite3_bind_double(statement_, index, *d);
            } else {
                const std::string& s = std::get<std::string>(v);
                rc = sqlite3_bind_text64(statement_, index, s.data(), s.size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            if (rc != SQLITE_OK) {
                throw DatabaseError(shown + ": " + sqlite3_errmsg(db_));
            }
        }
    }
    sqlite3_stmt* Get() const { return statement_; }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteConnection final : public Connection {
  public:
    SqliteConnection(const std::string& path, bool create) : shown_("sqlite:" + path) {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                          SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
        const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            if ((rc & 0xff) == SQLITE_CANTOPEN && !create) {
                reason = "no results database there (nothing has been stored yet)";
            }
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError(shown_ + ": " + reason);
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        try {
            Execute("PRAGMA foreign_keys = ON", {});
            UseWriteAheadLog();
            Execute("PRAGMA synchronous = FULL", {});
        } catch (...) {
            sqlite3_close_v2(db_);
            throw;
        }
    }
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    Engine Kind() const override { return Engine::Sqlite; }
    const std::string& Shown() const override { return shown_; }

    std::int64_t Execute(const std::string& sql, const std::vector<Value>& params) override {
        Statement s(db_, sql, shown_);
        s.Bind(params, shown_);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s.Get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            throw DatabaseError(shown_ + ": " + sqlite3_errmsg(db_));
        }
        return sqlite3_changes64(db_);
    }

    void Query(const std::string& sql, const std::vector<Value>& params,
               const std::function<void(const Row&)>& row) override {
        Statement s(db_, sql, shown_);
        s.Bind(params, shown_);
        const SqliteRow current(s.Get());
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s.Get())) == SQLITE_ROW) {
            row(current);
        }
        if (rc != SQLITE_DONE) {
            throw DatabaseError(shown_ + ": " + sqlite3_errmsg(db_));
        }
    }

    void Begin() override { Execute("BEGIN IMMEDIATE", {}); }
    void Commit() override { Execute("COMMIT", {}); }
    void Rollback() noexcept override {
        if (sqlite3_get_autocommit(db_) == 0) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    // BEGIN IMMEDIATE already holds the file's write lock.
    void LockSchema() override {}
    bool HasTable(const std::string& name) override {
        bool found = false;
        Query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {Text(name)},
              [&](const Row&) { found = true; });
        return found;
    }

  private:
    // Changing the journal takes the file to itself and, unlike a transaction, does not wait
    // for a busy file: stations opening a new database at once would fail. Once the file is
    // in WAL mode the pragma only reads. A file on a filesystem without shared memory keeps
    // its rollback journal; that only costs concurrency, so the answer is not checked.
    void UseWriteAheadLog() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        while (true) {
            const int rc =
                sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                return;
            }
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
                throw DatabaseError(shown_ + ": " + sqlite3_errmsg(db_));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw DatabaseError(shown_ + ": " + sqlite3_errmsg(db_));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string shown_;
    sqlite3* db_ = nullptr;
};
}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, bool create) {
    return std::make_unique<SqliteConnection>(path, create);
}

}  // namespace TestResults
