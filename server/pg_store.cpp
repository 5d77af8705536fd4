// The PostgreSQL engine over libpq, for operators whose players outgrow one machine.
#include "server/engines.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zv::server {

namespace {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The statement with ?N (or a bare ?) outside quotes as $N.
std::string numbered(const char* sql) {
  // Turns "a = ? AND b = '?'" into "a = $1 AND b = '?'". A doubled quote inside a literal closes
  // and reopens it at once, so the text after it still counts as quoted.
  std::string out;
  int next = 1;
  char quote = 0;
  for (const char* p = sql; *p != '\0'; ++p) {
    const char c = *p;
    if (quote != 0) {
      out += c;
      if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$';
      // The digits of a numbered mark are copied by the next passes of the loop, so only a bare
      // mark draws from next.
      if (std::isdigit(static_cast<unsigned char>(p[1])) == 0) {
        out += std::to_string(next++);
      }
    } else {
      out += c;
    }
  }
  return out;
}

class PgConnection;

class PgPrepared : public Sql::Prepared {
public:
  PgPrepared(PgConnection& connection, std::string name, int params)
      : connection_(connection), name_(std::move(name)), values_(static_cast<std::size_t>(params)) {
  }

  // Values travel as text, integers included, and an empty optional stands for NULL. The server
  // converts each to the type it inferred for the parameter.
  void bindText(int i, const std::string& text) override { at(i) = text; }
  void bindInteger(int i, std::int64_t value) override { at(i) = std::to_string(value); }
  void bindNull(int i) override { at(i).reset(); }
  bool step() override;
  std::string text(int col) const override {
    return std::string(PQgetvalue(result_.get(), row_, col),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row_, col)));
  }
  // A NULL column reads as an empty text and so gives 0 here; isNull() is what tells it from a
  // stored 0.
  std::int64_t integer(int col) const override {
    const char* p = PQgetvalue(result_.get(), row_, col);
    std::int64_t v = 0;
    std::from_chars(p, p + PQgetlength(result_.get(), row_, col), v);
    return v;
  }
  bool isNull(int col) const override { return PQgetisnull(result_.get(), row_, col) != 0; }
  // Drops the bindings along with the result, so each parameter not bound again is sent as NULL,
  // and the next step() executes anew.
  void reset() override {
    result_.reset();
    row_ = -1;
    for (auto& v : values_) {
      v.reset();
    }
  }

private:
  std::optional<std::string>& at(int i) {
    // Parameters count from 1, as in the SQL text, while values_ counts from 0.
    if (i < 1 || static_cast<std::size_t>(i) > values_.size()) {
      throw std::runtime_error("bind: parameter " + std::to_string(i) + " out of range");
    }
    return values_[static_cast<std::size_t>(i - 1)];
  }

  PgConnection& connection_;
  std::string name_;
  std::vector<std::optional<std::string>> values_;
  Result result_;
  int row_ = -1;
};

class PgConnection : public Connection {
public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override {
    // Prepared statements hold a reference to this connection, so the cache is cleared before the
    // connection is closed.
    clearCache();
    PQfinish(conn_);
  }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  void exec(const char* sql) override { changes_ = countOf(checked(PQexec(conn_, sql))); }
  int changes() const override { return changes_; }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  bool rollback() override {
    // The command's own result is not checked. Success is judged by the state left behind: a lost
    // connection reports an unknown status, not idle, and gives false.
    Result(PQexec(conn_, "ROLLBACK"));
    return PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }
  const char* engine() const override { return "postgresql"; }

  // Takes ownership of raw, so it is freed on the throwing path too. A null result, which libpq
  // gives when it could not even send or allocate, counts as fatal, and its message is read from
  // the connection.
  Result checked(PGresult* raw) {
    Result r(raw);
    const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      std::string message = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn_);
      while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())) != 0) {
        message.pop_back();
      }
      throw std::runtime_error("postgresql: " + message);
    }
    return r;
  }
  static int countOf(const Result& r) {
    const char* n = PQcmdTuples(r.get());
    // Commands that affect no rows by nature, such as BEGIN, give an empty text, which counts as
    // 0.
    return *n != '\0' ? std::atoi(n) : 0;
  }
  void setChanges(int n) { changes_ = n; }
  PGconn* conn() const { return conn_; }

protected:
  std::unique_ptr<Prepared> prepare(const char* sql) override {
    // The counter makes each name (s1, s2 and so on) unique on this connection, as PostgreSQL
    // refuses to prepare a named statement twice.
    const std::string name = "s" + std::to_string(++statements_);
    checked(PQprepare(conn_, name.c_str(), numbered(sql).c_str(), 0, nullptr));
    // The server is asked for the number of parameters instead of counting marks here, because ?1
    // may stand in the text more than once and is still one parameter.
    Result described = checked(PQdescribePrepared(conn_, name.c_str()));
    return std::make_unique<PgPrepared>(*this, name, PQnparams(described.get()));
  }

private:
  PGconn* conn_;
  int changes_ = 0;
  int statements_ = 0;
};

// The first call executes the statement and holds its whole result; later calls only move to the
// next row. A statement that returns no rows is still executed and gives false at once. Values
// bound after the first call have no effect until reset().
bool PgPrepared::step() {
  if (!result_) {
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& v : values_) {
      // These pointers lead into values_, which stays untouched until the call returns; a null
      // pointer is how libpq takes NULL.
      values.push_back(v ? v->c_str() : nullptr);
    }
    std::vector<int> lengths;
    lengths.reserve(values_.size());
    for (const auto& v : values_) {
      lengths.push_back(v ? static_cast<int>(v->size()) : 0);
    }
    result_ = connection_.checked(PQexecPrepared(connection_.conn(), name_.c_str(),
                                                 static_cast<int>(values.size()), values.data(),
                                                 lengths.data(), nullptr, 0));
    connection_.setChanges(PgConnection::countOf(result_));
  }
  // row_ starts at -1, so the first step lands on row 0.
  ++row_;
  return row_ < PQntuples(result_.get());
}

class PgListener : public Listener {
public:
  explicit PgListener(std::unique_ptr<PgConnection> c) : c_(std::move(c)) {}

  bool wait(std::chrono::milliseconds within) override {
    // Notices may already sit in libpq's queue from an earlier read. The socket would show nothing
    // new for them, and poll would wait out its time.
    if (takeNotices()) {
      return true;
    }
    pollfd fd{PQsocket(c_->conn()), POLLIN, 0};
    if (fd.fd < 0 || ::poll(&fd, 1, static_cast<int>(within.count())) < 0) {
      throw std::runtime_error("postgresql: the listening connection is lost");
    }
    if (fd.revents != 0 && PQconsumeInput(c_->conn()) == 0) {
      throw std::runtime_error(std::string("postgresql: ") + PQerrorMessage(c_->conn()));
    }
    return takeNotices();
  }

private:
  bool takeNotices() {
    bool any = false;
    // Empties the queue, so a burst of notices wakes the caller once. Their content is not looked
    // at; they only say that something changed.
    while (PGnotify* n = PQnotifies(c_->conn())) {
      PQfreemem(n);
      any = true;
    }
    return any;
  }
  std::unique_ptr<PgConnection> c_;
};

std::unique_ptr<PgConnection> openPostgres(const std::string& url) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish, which accepts a null
    // connection as well.
    std::string message = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    PQfinish(conn);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())) != 0) {
      message.pop_back();
    }
    throw std::runtime_error("cannot connect to PostgreSQL at " + maskedUrl(url) + ": " + message);
  }
  auto connection = std::make_unique<PgConnection>(conn);
  // Notices (e.g. "relation already exists, skipping") are not the log's business.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return connection;
}

} // namespace

std::unique_ptr<Connection> connectPostgres(const std::string& url) {
  return openPostgres(url);
}

std::unique_ptr<Listener> listenPostgres(const std::string& url, const std::string& channel) {
  auto c = openPostgres(url);
  // LISTEN takes no parameters, so the channel goes into the statement as it stands and has to be
  // a plain SQL identifier.
  c->exec(("LISTEN " + channel).c_str());
  return std::make_unique<PgListener>(std::move(c));
}

} // namespace zv::server
