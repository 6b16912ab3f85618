#pragma once
// One open database, SQLite or PostgreSQL, behind the few calls the store and the queries
// make. Every value from outside travels as a bound parameter, never inside the SQL text; the
// SQL is ours, written once with `?` placeholders for both engines.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TestResults {

// A database that cannot be reached, refuses a statement or holds what we cannot read. The
// text names the database (never with a password) and gives the engine's reason.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class Engine { Sqlite, Postgres };

// A bound value: NULL, an integer, a double or text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline Value Text(std::string text) {
    return Value{std::move(text)};
}
inline Value Number(std::optional<double> v) {
    return v ? Value{*v} : Value{};
}

// One row of a result, read while the query runs.
class Row {
  public:
    virtual ~Row() = default;
    virtual bool IsNull(int column) const = 0;
    virtual std::string TextAt(int column) const = 0;
    virtual std::int64_t IntAt(int column) const = 0;
    virtual double DoubleAt(int column) const = 0;
    std::optional<double> OptionalDouble(int column) const {
        return IsNull(column) ? std::nullopt : std::optional<double>(DoubleAt(column));
    }
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual Engine Kind() const = 0;
    // The database as shown in messages.
    virtual const std::string& Shown() const = 0;

    // Runs a statement; returns how many rows it changed.
    virtual std::int64_t Execute(const std::string& sql, const std::vector<Value>& params = {}) = 0;
    // Runs a query and hands each row to `row` in order.
    virtual void Query(const std::string& sql, const std::vector<Value>& params,
                       const std::function<void(const Row&)>& row) = 0;

    // A write transaction. On SQLite it takes the write lock at once, so two writers wait for
    // each other at the start instead of failing half-way.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;

    // Inside a transaction: no other connection changes the schema until it ends.
    virtual void LockSchema() = 0;
    virtual bool HasTable(const std::string& name) = 0;
};

// `path` is a file name, never a URI; `create`: make the file if it is not there.
std::unique_ptr<Connection> OpenSqlite(const std::string& path, bool create);
// `uri` as libpq takes it.
std::unique_ptr<Connection> OpenPostgres(const std::string& uri, const std::string& shown);

// The placeholders `?` of our SQL as PostgreSQL numbers them ($1, $2, ...).
std::string NumberedPlaceholders(std::string_view sql);

// A double as bound text: shortest round-trip digits, and PostgreSQL's words for the rest.
std::string DoubleText(double v);

}  // namespace TestResults

namespace TestResults {

// A transaction that is rolled back unless committed, whatever leaves the scope.
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(connection) { connection_.Begin(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (!done_) {
            connection_.Rollback();
        }
    }
    void Commit() {
        done_ = true;
        connection_.Commit();
    }
    void Rollback() {
        done_ = true;
        connection_.Rollback();
    }

  private:
    Connection& connection_;
    bool done_ = false;
};

}  // namespace TestResults
