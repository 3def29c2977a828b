/*
 * Turns a JSON array of records into CSV text with a header row. The column list is settled first,
 * then each object becomes one row in that order; elements that are not objects are skipped, and
 * input that is not an array yields the header alone.
 */
#include "recovery/csv.hpp"

#include <set>

namespace qorv::recovery {
namespace {

// Quotes inside a quoted cell are doubled: `a"b` becomes `"a""b"`.
std::string quoted(std::string text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Spreadsheets may take text with such a first character for a formula; `=1+1` becomes `'=1+1`.
// This runs before quoting, so the apostrophe lands inside the quotes.
std::string guarded(std::string text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) return "'" + text;
  return text;
}

}  // namespace

std::string csv_cell(const nlohmann::json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return quoted(guarded(value.get<std::string>()));
  // The replace handler substitutes invalid UTF-8 where dump would otherwise throw.
  const std::string json = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (value.is_structured()) return quoted(guarded(json));
  // Numbers skip the guard, so -5 stays -5.
  return quoted(json);
}

std::vector<std::string> csv_columns(const nlohmann::json& records, const std::vector<std::string>& known) {
  std::vector<std::string> columns = known;
  const std::set<std::string> seen(known.begin(), known.end());
  std::set<std::string> extra;
  if (records.is_array()) {
    for (const auto& record : records) {
      if (!record.is_object()) continue;
      for (const auto& [key, _] : record.items()) {
        if (!seen.contains(key)) extra.insert(key);
      }
    }
  }
  // The set yields extra keys once each and sorted: known `b` with record keys `c` and `a` gives
  // b, a, c.
  columns.insert(columns.end(), extra.begin(), extra.end());
  return columns;
}

std::string csv_document(const nlohmann::json& records, const std::vector<std::string>& known) {
  const auto columns = csv_columns(records, known);
  // The UTF-8 byte order mark helps spreadsheet programs recognise the encoding.
  std::string out = "\xEF\xBB\xBF";
  const auto row = [&](auto&& cell) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) out += ',';
      out += cell(columns[i]);
    }
    out += "\r\n";
  };
  row([](const std::string& name) { return quoted(guarded(name)); });
  if (records.is_array()) {
    for (const auto& record : records) {
      if (!record.is_object()) continue;
      row([&](const std::string& name) {
        // A missing key leaves an empty cell, just as null does, so rows keep their width.
        const auto it = record.find(name);
        return it == record.end() ? std::string() : csv_cell(*it);
      });
    }
  }
  return out;
}

}  // namespace qorv::recovery
