#pragma once
// Filling the store from the database file: every "zq" key the store lacks takes the file's stored
// text, and each list the store holds no record of is taken in record by record, in its order.
// Nothing the store holds is replaced or removed, as the window's start-up has always done it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/record_store.hpp"

namespace qorv::store {

// The snapshot text a database file holds: opened under the database passphrase, or the file's
// own text when it is the snapshot's plain JSON. Nullopt for anything else.
std::optional<std::string> database_snapshot_text(std::string_view file_text);

// The local calendar date (YYYY-MM-DD) a record is filed under: its day as the interface wrote it
// (a ticket number's date, an entry's date), else its time read in the local time zone.
std::string record_local_date(RecordKind kind, const Json& record);

struct FillCounts {
  std::size_t keys = 0;
  std::size_t records = 0;
  std::size_t unopened_lists = 0;  // lists whose value opens under no passphrase: left in the file
};

// An error only when the store refuses a write (nothing of that list is then kept) or when the text
// is not a snapshot object nested within the bridge's bound.
Result<FillCounts> fill_from_snapshot(RecordStore& store, std::string_view snapshot_text);

}  // namespace qorv::store
