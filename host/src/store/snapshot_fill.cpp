/*
 * Turns the content of a database file back into keys and records in the store. The text is
 * decrypted, or taken as it is when it is plain JSON, and then parsed. Single keys are filled
 * first, because the passphrases that open the lists are read from the store afterwards. Each list
 * is then opened, parsed and handed over in one call, every record paired with its local date.
 * Nothing here undoes earlier writes when a later one fails, but a second run skips whatever
 * already has content.
 */
#include "store/snapshot_fill.hpp"

#include <ctime>

#include "build_settings.hpp"
#include "commands/bridge_request.hpp"
#include "store/salted_cipher.hpp"
#include "store/value_cipher.hpp"
#include "support/utf8.hpp"

namespace qorv::store {
namespace {

constexpr std::string_view fallback_date = "1970-01-01";

std::string text_member(const Json& record, const char* name) {
  const auto it = record.find(name);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "2026-12-18T10:00:00.000Z" (what the interface writes) as a local date; empty when it is not that.
std::string local_date_of_iso(std::string_view iso) {
  // Twenty characters is the shortest form accepted, as in "2026-12-18T10:00:00Z"; whatever stands
  // between the seconds and the final Z is ignored.
  if (iso.size() < 20 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' || iso[16] != ':' ||
      iso.back() != 'Z') {
    return "";
  }
  // A part with a non-digit in it gives -1, so a bad month ends up as -2 and month "00" as -1, and
  // the check below refuses both.
  const auto number = [&](std::size_t at, std::size_t len) {
    const std::string_view part = iso.substr(at, len);
    return all_digits(part) ? std::stoi(std::string(part)) : -1;
  };
  std::tm utc{};
  utc.tm_year = number(0, 4) - 1900;
  utc.tm_mon = number(5, 2) - 1;
  utc.tm_mday = number(8, 2);
  utc.tm_hour = number(11, 2);
  utc.tm_min = number(14, 2);
  utc.tm_sec = number(17, 2);
  if (utc.tm_mon < 0 || utc.tm_mday < 1 || utc.tm_hour < 0 || utc.tm_min < 0 || utc.tm_sec < 0) return "";
  // timegm reads the fields as UTC and localtime_r moves that instant into the local zone: 23:30
  // on the 18th becomes the 19th at UTC+1.
  const std::time_t at = ::timegm(&utc);
  std::tm local{};
  if (::localtime_r(&at, &local) == nullptr) return "";
  char out[16];
  if (std::strftime(out, sizeof out, "%Y-%m-%d", &local) != 10) return "";
  return out;
}

}  // namespace

std::optional<std::string> database_snapshot_text(std::string_view file_text) {
  // A wrong passphrase can leave valid padding by chance, so the result must also be UTF-8 and
  // begin with a brace before it counts as the snapshot.
  if (auto plain = open_salted(file_text, build::db_passphrase); plain && is_valid_utf8(*plain)) {
    const auto start = plain->find_first_not_of(" \t\r\n");
    if (start != std::string::npos && (*plain)[start] == '{') return plain;
  }
  const auto start = file_text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && file_text[start] == '{' && is_valid_utf8(file_text)) {
    return std::string(file_text);
  }
  return std::nullopt;
}

std::string record_local_date(RecordKind kind, const Json& record) {
  std::string date;
  switch (kind) {
    case RecordKind::transaction: {
      const std::string number = text_member(record, "ticket_number");
      // "20261218-0042" gives "2026-12-18"; the size test comes first so that index 8 exists. Any
      // other shape leaves `date` empty and the transaction's time is used instead.
      if (number.size() > 8 && number[8] == '-' && all_digits(std::string_view(number).substr(0, 8))) {
        date = number.substr(0, 4) + "-" + number.substr(4, 2) + "-" + number.substr(6, 2);
      }
      if (!is_local_date(date)) date = local_date_of_iso(text_member(record, "transaction_date"));
      break;
    }
    case RecordKind::commission:
    case RecordKind::expense:
      date = text_member(record, "date");
      if (!is_local_date(date)) date = local_date_of_iso(text_member(record, "created_at"));
      break;
    case RecordKind::day_close: date = local_date_of_iso(text_member(record, "closed_at")); break;
  }
  return is_local_date(date) ? date : std::string(fallback_date);
}

Result<FillCounts> fill_from_snapshot(RecordStore& store, std::string_view snapshot_text) {
  // Depth is measured on the raw text, so text nested too deeply is never built into a Json value.
  if (json_depth(snapshot_text, max_json_depth) > max_json_depth) {
    return std::unexpected(std::string("the database file is nested too deeply (damaged data)"));
  }
  // With exceptions off, a parse failure gives a discarded value, which is not an object, so one
  // check covers both cases.
  const Json snapshot = Json::parse(snapshot_text, nullptr, false);
  if (!snapshot.is_object()) return std::unexpected(std::string("the database file holds no snapshot"));
  FillCounts counts;
  for (const auto& [key, value] : snapshot.items()) {
    if (!key.starts_with("zq") || !value.is_string() || value.get_ref<const std::string&>().empty()) continue;
    bool is_list = false;
    for (const RecordKind kind : all_record_kinds) is_list = is_list || record_list_key(kind) == key;
    if (is_list) continue;
    auto held = store.get_key(key);
    if (!held) return std::unexpected(held.error());
    // A key held with empty text counts as lacking and is filled.
    if (*held && !(*held)->empty()) continue;
    if (auto set = store.set_key(key, value.get<std::string>()); !set) return std::unexpected(set.error());
    ++counts.keys;
  }
  // The lists after the keys: the device identifier the file brings opens them.
  const auto passphrases = store.passphrases();
  for (const RecordKind kind : all_record_kinds) {
    const auto it = snapshot.find(std::string(record_list_key(kind)));
    if (it == snapshot.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
    auto held = store.count(kind);
    if (!held) return std::unexpected(held.error());
    if (*held > 0) continue;
    // An older build's plain JSON list counts as its text, as the interface read it.
    auto text = open_value(it->get<std::string>(), passphrases);
    // Text that no passphrase opens is tried as JSON itself; if it is no array either, the list is
    // counted as unopened and the run goes on.
    if (!text) text = it->get<std::string>();
    Json list = json_depth(*text, max_json_depth) > max_json_depth ? Json() : Json::parse(*text, nullptr, false);
    if (!list.is_array()) {
      ++counts.unopened_lists;
      continue;
    }
    std::vector<std::pair<Json, std::string>> records;
    records.reserve(list.size());
    for (auto& record : list) {
      // A record without an id could never be named again; it keeps one made from its place.
      if (!record.is_object()) continue;
      std::string date = record_local_date(kind, record);
      records.emplace_back(std::move(record), std::move(date));
    }
    // Only reached when the store holds no record of this kind, so replacing the list loses
    // nothing.
    if (auto put = store.replace_all(kind, records); !put) return std::unexpected(put.error());
    counts.records += records.size();
  }
  return counts;
}

}  // namespace qorv::store
