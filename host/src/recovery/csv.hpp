#pragma once
// CSV as spreadsheets read it: RFC 4180 (CRLF, quotes doubled, fields with separators quoted), UTF-8
// with a byte-order mark and a header row, one column per record field.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qorv::recovery {

// One field. Text that a spreadsheet would take for a formula (=, +, -, @, tab, carriage return
// first) gets a leading apostrophe. Numbers and booleans are written as JSON writes them, null and
// absent as nothing, arrays and objects as their JSON text (guarded like text).
std::string csv_cell(const nlohmann::json& value);

// The columns: `known` in their order, then any other field found in the records, by name.
std::vector<std::string> csv_columns(const nlohmann::json& records, const std::vector<std::string>& known);

// The whole file for an array of record objects; entries that are not objects are skipped.
std::string csv_document(const nlohmann::json& records, const std::vector<std::string>& known);

}  // namespace qorv::recovery
