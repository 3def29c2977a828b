/*
 * Keeps records and small keys in two SQLite tables, with each record's JSON sealed before it is
 * written and opened again when read. Writes of records go through seal and, for new rows,
 * insert_row; reads go through visit_records, on which records() builds. The passphrases come from
 * an entry of the key table, so both tables belong together in one file. Work that spans several
 * statements runs inside a WriteTransaction, and every failure comes back as a Result with
 * SQLite's message or a fixed text.
 */
#include "store/record_store.hpp"

#include <sqlite3.h>

#include <charconv>
#include <unordered_set>
#include <utility>

#include "store/value_cipher.hpp"

namespace qorv::store {
namespace {

constexpr std::string_view device_id_key = "zq__device_mid";
// Followed by the date without dashes, one entry for each day: zq_serial_20250314.
constexpr std::string_view serial_prefix = "zq_serial_";

// Run at every open, hence IF NOT EXISTS. `seq` rises with each insert and stands for the order of
// making; UNIQUE (kind, id) is what refuses a second record with the same identifier.
constexpr std::string_view schema = R"sql(
CREATE TABLE IF NOT EXISTS records (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  id TEXT NOT NULL,
  local_date TEXT NOT NULL,
  value TEXT NOT NULL,
  UNIQUE (kind, id)
);
CREATE INDEX IF NOT EXISTS records_by_date ON records (kind, local_date);
CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// SQLite's message describes the latest call on the connection, so take it before making another
// one. A null handle means SQLite could not even allocate the connection.
std::string sqlite_error(sqlite3* db, std::string_view doing) {
  return std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  // A failed prepare leaves stmt_ null. Nothing is reported here: step() then answers
  // SQLITE_ERROR, and the caller's usual check picks it up.
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  explicit operator bool() const { return stmt_ != nullptr; }
  // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so
  // `value` may be a temporary.
  Statement& text(int index, std::string_view value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::string column_text(int index) const {
    // The text is fetched before its length, since fetching may convert the value and change its
    // byte count. SQLite's pointer lasts only until the next step, so the text is copied out; NULL
    // reads as empty.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))) : std::string();
  }
  std::int64_t column_int(int index) const { return sqlite3_column_int64(stmt_, index); }
  // For statements that answer no rows: a row counts as failure here too.
  Result<void> done(std::string_view doing) {
    if (step() == SQLITE_DONE) return {};
    return std::unexpected(sqlite_error(db_, doing));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE … COMMIT, rolled back unless committed.
class WriteTransaction {
 public:
  // IMMEDIATE takes the write lock at once, so what is read inside the transaction cannot be
  // changed by another connection before the write that depends on it.
  explicit WriteTransaction(sqlite3* db) : db_(db) {
    began_ = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  // Covers every early return between begin and commit.
  ~WriteTransaction() {
    if (began_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Result<void> begun() const {
    if (began_) return {};
    return std::unexpected(sqlite_error(db_, "could not start a write"));
  }
  Result<void> commit() {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return std::unexpected(sqlite_error(db_, "could not commit"));
    }
    // Cleared only after COMMIT succeeded; after a failed one the destructor still rolls back.
    began_ = false;
    return {};
  }

 private:
  sqlite3* db_;
  bool began_ = false;
};

// Nothing for a value that is no object, or whose "id" is missing, not a string or empty.
std::optional<std::string> record_id(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto id = record.find("id");
  if (id == record.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  return id->get<std::string>();
}

// The serial a stored text holds as the interface reads it: its leading decimal digits, else 0.
long long serial_of(std::string_view text) {
  long long value = 0;
  // "12abc" gives 12; "abc", "-5" and a number too large for long long give 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end != text.data() && value > 0 ? value : 0;
}

// Pads but never cuts: 7 becomes "007", 1234 stays "1234".
std::string three_digits(long long n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

}  // namespace

// Also the text in the `kind` column, so a changed name would no longer match the rows already
// stored.
std::string_view record_kind_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::transaction: return "transactions";
    case RecordKind::commission: return "commissions";
    case RecordKind::expense: return "expenses";
    case RecordKind::day_close: return "day_closes";
  }
  return "";
}

std::string_view record_list_key(RecordKind kind) {
  switch (kind) {
    case RecordKind::transaction: return "zq_ticket_transactions";
    case RecordKind::commission: return "zq_commissions";
    case RecordKind::expense: return "zq_expenses";
    case RecordKind::day_close: return "zq_day_closes";
  }
  return "";
}

// Checks shape and ranges, not the length of the month: "2025-13-01" fails, "2025-02-31" passes.
// The fixed width makes text order the same as date order, which the BETWEEN in visit_records
// relies on.
bool is_local_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

void RecordStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

RecordStore::RecordStore(sqlite3* db) : db_(db) {}
RecordStore::RecordStore(RecordStore&&) noexcept = default;
RecordStore& RecordStore::operator=(RecordStore&&) noexcept = default;
RecordStore::~RecordStore() = default;

Result<RecordStore> RecordStore::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, so two threads must not use it at
  // once.
  const int opened =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Takes the handle before the result is checked, because SQLite usually hands one out even when
  // opening fails, and it has to be closed.
  RecordStore store(raw);
  const std::string where = "the record store " + file.string();
  if (opened != SQLITE_OK) return std::unexpected(sqlite_error(raw, where + " could not be opened"));
  // Waits up to two seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(raw, 2000);
  sqlite3_extended_result_codes(raw, 1);
  // journal_mode answers a row, so it is read rather than run.
  Statement wal(raw, "PRAGMA journal_mode=WAL");
  if (wal.step() != SQLITE_ROW || wal.column_text(0) != "wal") {
    return std::unexpected(sqlite_error(raw, where + " could not be opened"));
  }
  // FULL syncs the log at each commit, so a committed ticket survives a power cut as far as the
  // disk keeps its word.
  for (const std::string_view sql : {std::string_view("PRAGMA synchronous=FULL"), schema}) {
    if (auto ran = store.run(sql); !ran) return std::unexpected(where + ": " + ran.error());
  }
  // A file that is no database fails only when its first table is read.
  if (auto counted = store.count(RecordKind::transaction); !counted) {
    return std::unexpected(where + ": " + counted.error());
  }
  return store;
}

Result<void> RecordStore::run(std::string_view sql) const {
  char* message = nullptr;
  // sqlite3_exec needs a terminated string, which a view does not promise, and runs all the
  // statements in it, as the schema requires.
  if (sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &message) == SQLITE_OK) return {};
  std::string error = message ? message : sqlite3_errmsg(db_.get());
  // The message belongs to SQLite's allocator and is freed after the copy; freeing null does
  // nothing.
  sqlite3_free(message);
  return std::unexpected(error);
}

// Reads the device entry anew at each call, so loops over many rows call this once beforehand.
// Writers take front(), which needs a list that is not empty.
std::vector<std::string> RecordStore::passphrases() const {
  const auto scrambled = get_key(device_id_key);
  return value_passphrases(scrambled && *scrambled ? std::string_view(**scrambled) : std::string_view());
}

Result<std::string> RecordStore::seal(const Json& record, std::string_view passphrase) {
  auto sealed = seal_value(record.dump(), passphrase);
  if (!sealed) return std::unexpected(std::string("the record could not be encrypted"));
  return *sealed;
}

// Validates first, then reads the day's serial, raises it and inserts the ticket under one write
// lock. For 2025-03-14 with 6 stored, the entry becomes 7 and the number starts with 20250314 and
// ends in 007.
Result<std::string> RecordStore::issue_ticket(Json ticket, std::string_view local_date) {
  if (!record_id(ticket)) return std::unexpected(std::string("a ticket needs a text \"id\""));
  if (!is_local_date(local_date)) return std::unexpected(std::string("not a local date (YYYY-MM-DD)"));
  const std::string compact = std::string(local_date.substr(0, 4)) + std::string(local_date.substr(5, 2)) +
                              std::string(local_date.substr(8, 2));
  const std::string serial_key = std::string(serial_prefix) + compact;
  WriteTransaction tx(db_.get());
  if (auto begun = tx.begun(); !begun) return std::unexpected(begun.error());
  auto stored = get_key(serial_key);
  if (!stored) return std::unexpected(stored.error());
  const auto pass = passphrases();
  long long last = 0;
  // Without an entry for the day `last` stays 0, so the first ticket gets 001.
  if (*stored) {
    if (auto text = open_value(**stored, pass)) last = serial_of(*text);
  }
  const long long next = last + 1;
  auto sealed_serial = seal_value(std::to_string(next), pass.front());
  if (!sealed_serial) return std::unexpected(std::string("the serial could not be encrypted"));
  // Serial and ticket commit together. If the insert below fails, say on an identifier already
  // stored, the rollback restores the old serial and no number is used up.
  if (auto set = set_key(serial_key, *sealed_serial); !set) return std::unexpected(set.error());
  std::string number = compact + "-QORV-" + three_digits(next);
  // Set before the insert, because insert_row seals the record as it stands. `ticket` is this
  // method's own copy, so the caller learns the number only from the result.
  ticket["ticket_number"] = number;
  if (auto added = insert_row(RecordKind::transaction, *record_id(ticket), ticket, local_date, pass.front()); !added)
    return std::unexpected(added.error());
  if (auto committed = tx.commit(); !committed) return std::unexpected(committed.error());
  return number;
}

// A single INSERT is atomic by itself, so no WriteTransaction is opened.
Result<void> RecordStore::add_record(RecordKind kind, const Json& record, std::string_view local_date) {
  const auto id = record_id(record);
  if (!id) return std::unexpected(std::string("a record needs a text \"id\""));
  if (!is_local_date(local_date)) return std::unexpected(std::string("not a local date (YYYY-MM-DD)"));
  return insert_row(kind, *id, record, local_date, passphrases().front());
}

// Opens no transaction, so it works both alone and inside a caller's. The passphrase is passed in
// to spare replace_all from working it out for each row.
Result<void> RecordStore::insert_row(RecordKind kind, std::string_view id, const Json& record,
                                     std::string_view local_date, std::string_view passphrase) {
  auto sealed = seal(record, passphrase);
  if (!sealed) return std::unexpected(sealed.error());
  Statement insert(db_.get(), "INSERT INTO records (kind, id, local_date, value) VALUES (?1, ?2, ?3, ?4)");
  insert.text(1, record_kind_name(kind)).text(2, id).text(3, local_date).text(4, *sealed);
  return insert.done("the record could not be stored");
}

Result<void> RecordStore::replace_record(RecordKind kind, const Json& record) {
  const auto id = record_id(record);
  if (!id) return std::unexpected(std::string("a record needs a text \"id\""));
  auto sealed = seal(record, passphrases().front());
  if (!sealed) return std::unexpected(sealed.error());
  // Only `value` changes: `seq` and `local_date` stay, so the record keeps its place and its day
  // even if the new JSON carries another date.
  Statement update(db_.get(), "UPDATE records SET value = ?3 WHERE kind = ?1 AND id = ?2");
  update.text(1, record_kind_name(kind)).text(2, *id).text(3, *sealed);
  if (auto done = update.done("the record could not be replaced"); !done) return done;
  // An UPDATE that matches no row still ends in SQLITE_DONE; only the change count tells that the
  // identifier is unknown.
  if (sqlite3_changes(db_.get()) == 0) return std::unexpected("no stored record has the id " + *id);
  return {};
}

// UNIQUE (kind, id) limits this to one row. An unknown identifier is answered with false, not an
// error.
Result<bool> RecordStore::delete_record(RecordKind kind, std::string_view id) {
  Statement remove(db_.get(), "DELETE FROM records WHERE kind = ?1 AND id = ?2");
  remove.text(1, record_kind_name(kind)).text(2, id);
  if (auto done = remove.done("the record could not be deleted"); !done) return std::unexpected(done.error());
  return sqlite3_changes(db_.get()) > 0;
}

// Opens one row at a time and hands its text to `visit`; the view is valid only during that call.
// A range whose `from` lies after its `to` matches nothing.
Result<std::size_t> RecordStore::visit_records(RecordKind kind, std::optional<DateRange> range,
                                               const std::function<bool(std::string_view json)>& visit) const {
  Statement select(
      db_.get(), range ? "SELECT value FROM records WHERE kind = ?1 AND local_date BETWEEN ?2 AND ?3 ORDER BY seq DESC"
                       : "SELECT value FROM records WHERE kind = ?1 ORDER BY seq DESC");
  select.text(1, record_kind_name(kind));
  // Bound only when the chosen SQL has ?2 and ?3.
  if (range) select.text(2, range->from).text(3, range->to);
  const auto pass = passphrases();
  std::size_t unreadable = 0;
  int step = 0;
  while ((step = select.step()) == SQLITE_ROW) {
    auto text = open_value(select.column_text(0), pass);
    if (!text) {
      // A row that does not open is counted and passed over, so one bad value does not end the
      // walk.
      ++unreadable;
    } else if (!visit(*text)) {
      // Stopped early, the count covers just the rows reached so far.
      return unreadable;
    }
  }
  if (step != SQLITE_DONE) return std::unexpected(sqlite_error(db_.get(), "the records could not be read"));
  return unreadable;
}

// Adds up two kinds of unreadable rows: those that do not open, counted by visit_records, and
// those that open but are not JSON, counted in the lambda. Of 10 rows with 1 of the first kind and
// 2 of the second, 7 records come back and `unreadable` is 3.
Result<RecordStore::Records> RecordStore::records(RecordKind kind, std::optional<DateRange> range) const {
  Records out;
  auto visited = visit_records(kind, std::move(range), [&](std::string_view json) {
    // The `false` asks for a discarded value instead of an exception on bad JSON.
    auto record = Json::parse(json, nullptr, false);
    if (record.is_discarded()) {
      ++out.unreadable;
    } else {
      out.records.push_back(std::move(record));
    }
    return true;
  });
  if (!visited) return std::unexpected(visited.error());
  out.unreadable += *visited;
  return out;
}

// Counts rows without opening them, so unreadable ones are included and the result can exceed what
// records() returns.
Result<std::int64_t> RecordStore::count(RecordKind kind) const {
  Statement select(db_.get(), "SELECT count(*) FROM records WHERE kind = ?1");
  select.text(1, record_kind_name(kind));
  if (select.step() != SQLITE_ROW) return std::unexpected(sqlite_error(db_.get(), "the records could not be counted"));
  return select.column_int(0);
}

// Works in two passes: identifiers and dates are settled before the transaction, so a bad date
// leaves the stored rows untouched; then the old rows go and the new ones come in together.
Result<void> RecordStore::replace_all(RecordKind kind,
                                      const std::vector<std::pair<Json, std::string>>& newest_first_with_dates) {
  // Taken in whole, as a list always was: a record without an id of its own, or with one a newer
  // record holds, is kept under one made from its place, which no interface id looks like.
  std::vector<std::string> columns;
  columns.reserve(newest_first_with_dates.size());
  std::unordered_set<std::string> used;
  for (std::size_t i = 0; i < newest_first_with_dates.size(); ++i) {
    const auto& [record, date] = newest_first_with_dates[i];
    if (!is_local_date(date)) return std::unexpected(std::string("not a local date (YYYY-MM-DD)"));
    auto id = record_id(record);
    // Identifiers that start with "~" are replaced too, so they cannot clash with the made ones.
    // The ids a, a and none become a, ~1 and ~2. Only the column differs; the sealed JSON keeps
    // its own id.
    std::string column = id && !id->starts_with('~') ? *id : std::string();
    if (column.empty() || used.contains(column)) column = "~" + std::to_string(i);
    used.insert(column);
    columns.push_back(std::move(column));
  }
  WriteTransaction tx(db_.get());
  if (auto begun = tx.begun(); !begun) return begun;
  Statement remove(db_.get(), "DELETE FROM records WHERE kind = ?1");
  remove.text(1, record_kind_name(kind));
  if (auto done = remove.done("the records could not be replaced"); !done) return done;
  // Copied out, since the list it comes from is a temporary.
  const std::string passphrase = passphrases().front();
  // Oldest first, so the order made is the order kept.
  for (std::size_t i = newest_first_with_dates.size(); i-- > 0;) {
    const auto& [record, date] = newest_first_with_dates[i];
    if (auto added = insert_row(kind, columns[i], record, date, passphrase); !added) return added;
  }
  return tx.commit();
}

// Three outcomes: an error, a successful read with no such key, and the text. Callers test the
// Result first and then the optional inside it.
Result<std::optional<std::string>> RecordStore::get_key(std::string_view key) const {
  Statement select(db_.get(), "SELECT value FROM entries WHERE key = ?1");
  select.text(1, key);
  const int step = select.step();
  if (step == SQLITE_ROW) return select.column_text(0);
  if (step == SQLITE_DONE) return std::nullopt;
  return std::unexpected(sqlite_error(db_.get(), "the key could not be read"));
}

// Inserts or overwrites in one statement, so no separate look-up is needed.
Result<void> RecordStore::set_key(std::string_view key, std::string_view value) {
  Statement upsert(db_.get(),
                   "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = ?2");
  upsert.text(1, key).text(2, value);
  return upsert.done("the key could not be stored");
}

// Removing a key that is not there succeeds as well.
Result<void> RecordStore::remove_key(std::string_view key) {
  Statement remove(db_.get(), "DELETE FROM entries WHERE key = ?1");
  remove.text(1, key);
  return remove.done("the key could not be removed");
}

Result<std::vector<std::string>> RecordStore::keys(std::string_view prefix) const {
  // A range rather than LIKE: a prefix may hold "%" or "_".
  Statement select(db_.get(), "SELECT key FROM entries WHERE key >= ?1 ORDER BY key");
  select.text(1, prefix);
  std::vector<std::string> out;
  int step = 0;
  while ((step = select.step()) == SQLITE_ROW) {
    std::string key = select.column_text(0);
    // Keys come sorted, so those with the prefix stand together from the first row on, and the
    // first one without it ends the search: for "a" over a1, a2, b it stops at b.
    if (!std::string_view(key).starts_with(prefix)) break;
    out.push_back(std::move(key));
  }
  // The break above leaves `step` at SQLITE_ROW, which is therefore a good end too.
  if (step != SQLITE_ROW && step != SQLITE_DONE)
    return std::unexpected(sqlite_error(db_.get(), "the keys could not be read"));
  return out;
}

}  // namespace qorv::store
