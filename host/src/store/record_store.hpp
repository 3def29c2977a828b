#pragma once
// The records, one row each, in one SQLite database (WAL, synchronous=FULL). A record's JSON is kept
// under the value cipher; its kind, identifier, local date and the order it was made in are columns,
// so a ticket costs the same at a season's data as on the first day. The small keys (settings,
// serials, credentials, local backups…) are rows of a key/value table holding their stored texts.
// Not thread-safe: one store thread owns it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace qorv::store {

using Json = nlohmann::json;
template <typename T>
using Result = std::expected<T, std::string>;

enum class RecordKind { transaction, commission, expense, day_close };
inline constexpr RecordKind all_record_kinds[] = {RecordKind::transaction, RecordKind::commission, RecordKind::expense,
                                                  RecordKind::day_close};

// "transactions", "commissions", "expenses", "day_closes": the names the snapshot formats use.
std::string_view record_kind_name(RecordKind kind);

// The stored list key a kind lives under in the snapshot formats (zq_ticket_transactions…).
std::string_view record_list_key(RecordKind kind);

// Dates are local calendar dates, YYYY-MM-DD; the interface decides them, the store only orders by them.
bool is_local_date(std::string_view text);

struct DateRange {
  std::string from;  // inclusive, YYYY-MM-DD
  std::string to;    // inclusive
};

class RecordStore {
 public:
  // Opens (creating when absent) the store file; an error names the file and SQLite's reason.
  static Result<RecordStore> open(const std::filesystem::path& file);

  RecordStore(RecordStore&&) noexcept;
  RecordStore& operator=(RecordStore&&) noexcept;
  ~RecordStore();

  // Takes the day's next serial and stores the ticket with its number, in one SQL transaction.
  // `ticket` must be an object with a string "id"; its "ticket_number" is set. Answers the number.
  Result<std::string> issue_ticket(Json ticket, std::string_view local_date);

  // A new record becomes the newest of its kind. Refused when its identifier is already stored.
  Result<void> add_record(RecordKind kind, const Json& record, std::string_view local_date);
  // Puts `record` in place of the stored one with its identifier, keeping its place in the order.
  Result<void> replace_record(RecordKind kind, const Json& record);
  // True when a record was deleted.
  Result<bool> delete_record(RecordKind kind, std::string_view id);

  // Newest first; records that do not open under any passphrase are left out and counted.
  struct Records {
    std::vector<Json> records;
    std::size_t unreadable = 0;
  };
  Result<Records> records(RecordKind kind, std::optional<DateRange> range = std::nullopt) const;
  // Each record's JSON text as stored, newest first, without holding them all; `visit` answers false
  // to stop. Answers how many did not open under any passphrase.
  Result<std::size_t> visit_records(RecordKind kind, std::optional<DateRange> range,
                                    const std::function<bool(std::string_view json)>& visit) const;
  Result<std::int64_t> count(RecordKind kind) const;

  // Every stored record of a kind replaced by the list, newest first, in one SQL transaction; each
  // record is kept, even one without an id or with an id a newer one holds.
  Result<void> replace_all(RecordKind kind, const std::vector<std::pair<Json, std::string>>& newest_first_with_dates);

  // The passphrases stored values open with, in order; the first is the one values are sealed under.
  // Worked out from the stored device identifier, as the interface works them out.
  std::vector<std::string> passphrases() const;

  Result<std::optional<std::string>> get_key(std::string_view key) const;
  Result<void> set_key(std::string_view key, std::string_view value);
  Result<void> remove_key(std::string_view key);
  // Keys beginning with `prefix`, in key order.
  Result<std::vector<std::string>> keys(std::string_view prefix = "") const;

 private:
  explicit RecordStore(sqlite3* db);
  Result<void> run(std::string_view sql) const;
  Result<void> insert_row(RecordKind kind, std::string_view id, const Json& record, std::string_view local_date,
                          std::string_view passphrase);
  static Result<std::string> seal(const Json& record, std::string_view passphrase);

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace qorv::store
