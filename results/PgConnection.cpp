// PostgreSQL through libpq: the URI goes to libpq as it is, so its password file, service
// file and environment work as everywhere else. Parameters travel as text beside the
// statement (PQexecParams), never inside it.
#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "results/Connection.h"

namespace TestResults {

namespace {
// A station whose database is away waits this long before it spools (libpq waits for ever).
constexpr const char* kConnectTimeoutSeconds = "10";
// One lock id for every nulbase that migrates a schema.
constexpr const char* kSchemaLockSql = "SELECT pg_advisory_xact_lock(5520220)";

// Lets Result free its PGresult on every way out, including an exception thrown by a row callback.
struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq ends its messages with a newline, which would break up the one-line error text. A null
// message becomes an empty string.
std::string Trimmed(const char* text) {
    std::string s = text == nullptr ? "" : text;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

// A view of one row that borrows the PGresult: it is valid only while Query runs, so a callback
// must copy out what it wants to keep. Values arrive as text and are parsed on each call. A NULL
// reads as empty text or 0, so IsNull is the only way to tell it from a real one.
class PgRow final : public Row {
  public:
    PgRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool IsNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    std::string TextAt(int column) const override {
        return std::string(PQgetvalue(result_, row_, column),
                           static_cast<std::size_t>(PQgetlength(result_, row_, column)));
    }
    std::int64_t IntAt(int column) const override {
        const char* text = PQgetvalue(result_, row_, column);
        std::int64_t v = 0;
        // from_chars leaves v untouched when no number can be read, so the result is then 0.
        std::from_chars(text, text + PQgetlength(result_, row_, column), v);
        return v;
    }
    double DoubleAt(int column) const override {
        const std::string text = TextAt(column);
        // PostgreSQL spells the values that are not finite as these words; DoubleText writes the
        // same ones.
        if (text == "NaN") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (text == "Infinity" || text == "-Infinity") {
            const double inf = std::numeric_limits<double>::infinity();
            return text[0] == '-' ? -inf : inf;
        }
        double v = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        return v;
    }

  private:
    const PGresult* result_;
    int row_;
};

// Owns one libpq connection from construction to destruction. Execute and Query both go through
// Run, which binds the parameters, sends the statement and turns a failure into a DatabaseError,
// so their callers never see a failed result.
class PgConnection final : public Connection {
  public:
    PgConnection(const std::string& uri, std::string shown) : shown_(std::move(shown)) {
        // Later keywords win over what the URI says, so ours come first and the URI after.
        std::vector<const char*> keys;
        std::vector<const char*> values;
        // A keyword passed here would override the environment variable, so the default is given
        // only when that variable is unset.
        if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
            keys.push_back("connect_timeout");
            values.push_back(kConnectTimeoutSeconds);
        }
        keys.push_back("fallback_application_name");
        values.push_back("nulbase");
        // The URI is expanded at this position: a connect_timeout inside it replaces the 10
        // seconds set above, while the client_encoding that follows replaces any the URI names.
        keys.push_back("dbname");
        values.push_back(uri.c_str());
        // Every text we send and read is UTF-8, whatever the database's own encoding.
        keys.push_back("client_encoding");
        values.push_back("UTF8");
        keys.push_back(nullptr);
        values.push_back(nullptr);
        // The final 1 makes libpq expand dbname as a connection string; with 0 the whole URI would
        // be taken as a database name.
        conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
        if (conn_ == nullptr) {
            throw DatabaseError(shown_ + ": out of memory");
        }
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish frees it. The
            // destructor does not run when a constructor throws, so the connection has to be
            // closed here.
            const std::string reason = Trimmed(PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            throw DatabaseError(shown_ + ": " + reason);
        }
        // Notices ("relation already exists, skipping") are not the user's business.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Engine Kind() const override { return Engine::Postgres; }
    const std::string& Shown() const override { return shown_; }

    std::int64_t Execute(const std::string& sql, const std::vector<Value>& params) override {
        const Result r = Run(sql, params);
        // Statements such as BEGIN have no row count and give an empty string, which leaves this
        // at 0.
        std::int64_t changed = 0;
        const char* tuples = PQcmdTuples(r.get());
        std::from_chars(tuples, tuples + std::char_traits<char>::length(tuples), changed);
        return changed;
    }

    void Query(const std::string& sql, const std::vector<Value>& params,
               const std::function<void(const Row&)>& row) override {
        // The whole result is in memory before the first callback runs, so a failing query throws
        // before any row is handed out.
        const Result r = Run(sql, params);
        const int rows = PQntuples(r.get());
        for (int i = 0; i < rows; ++i) {
            row(PgRow(r.get(), i));
        }
    }

    void Begin() override { Execute("BEGIN", {}); }
    void Commit() override { Execute("COMMIT", {}); }
    void Rollback() noexcept override {
        // Nothing is sent when no transaction is open, for example after a COMMIT that ended it.
        // PQexec is called directly because Execute can throw, which would end the program in a
        // noexcept function; the outcome of the ROLLBACK is ignored.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
            PGresult* r = PQexec(conn_, "ROLLBACK");
            PQclear(r);
        }
    }
    // The advisory lock is held until the transaction ends and has no unlock call, so this must
    // come after Begin. It holds back only those who ask for the same lock.
    void LockSchema() override { Execute(kSchemaLockSql, {}); }
    bool HasTable(const std::string& name) override {
        bool found = false;
        Query(
            "SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND table_name = ?",
            {Text(name)}, [&](const Row&) { found = true; });
        return found;
    }

  private:
    Result Run(const std::string& sql, const std::vector<Value>& params) {
        // Sized once and never grown, so the c_str() pointers taken below stay valid until the
        // statement has been sent.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> pointers(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            // A pointer left null is how libpq is told that the parameter is NULL.
            if (std::holds_alternative<std::monostate>(v)) {
                continue;
            }
            if (const auto* n = std::get_if<std::int64_t>(&v)) {
                texts[i] = std::to_string(*n);
            } else if (const auto* d = std::get_if<double>(&v)) {
                if (std::isnan(*d)) {
                    continue;  // stored as NULL, as SQLite does
                }
                texts[i] = DoubleText(*d);
            } else {
                texts[i] = std::get<std::string>(v);
            }
            pointers[i] = texts[i].c_str();
        }
        const std::string numbered = NumberedPlaceholders(sql);
        // The null type list lets the server infer each parameter's type, the null lengths and
        // formats mean zero-terminated text, and the last 0 asks for text results, which PgRow
        // relies on.
        Result r(PQexecParams(conn_, numbered.c_str(), static_cast<int>(params.size()), nullptr,
                              pointers.data(), nullptr, nullptr, 0));
        // libpq returns no result at all when it runs out of memory or cannot send; that is
        // treated as a fatal error too.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw DatabaseError(shown_ + ": " + Trimmed(PQerrorMessage(conn_)));
        }
        return r;
    }

    std::string shown_;
    PGconn* conn_ = nullptr;
};
}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& uri, const std::string& shown) {
    return std::make_unique<PgConnection>(uri, shown);
}

// Copies the SQL and numbers each ? outside single quotes from left to right: "a = ? AND b = '?'
// AND c = ?" becomes "a = $1 AND b = '?' AND c = $2". A doubled quote inside a literal flips the
// state twice and so leaves it unchanged.
std::string NumberedPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int n = 0;
    bool inQuote = false;
    for (const char c : sql) {
        if (c == '\'') {
            inQuote = !inQuote;
        }
        if (c == '?' && !inQuote) {
            out += '$';
            out += std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

std::string DoubleText(double v) {
    if (std::isinf(v)) {
        return v < 0 ? "-Infinity" : "Infinity";
    }
    if (std::isnan(v)) {
        return "NaN";
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 are enough. to_chars writes no terminator, hence the string is built from the end
    // pointer.
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

}  // namespace TestResults
