#pragma once
// The recovery tool: a database file or a backup file, read without the window, written out as
// transactions.csv, commissions.csv, expenses.csv and settings.json.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.hpp"

namespace qorv::recovery {

// What a file holds, ready to write: file name → content, and the stored values that could not be
// opened (each with its reason).
struct Exported {
  std::string kind;  // "database file" or "backup file"
  std::map<std::string, std::string> files;
  std::vector<std::string> unopened;
};

// Reads the file's text. `device_ids` are tried in order (then the default passphrase), as are the
// identifier the database file itself records when `use_recorded_id`. An error when the file is
// neither kind, or when no stored record opens at all (a wrong identifier).
std::expected<Exported, std::string> export_records(std::string_view text, const std::vector<std::string>& device_ids,
                                                    bool use_recorded_id);

struct ExportOptions {
  std::filesystem::path file;
  std::optional<std::string> device_id;  // given: the only identifier tried
  std::filesystem::path out_dir = ".";
};

// The whole tool: 0 when the files were written (values that did not open are listed on `err`),
// 1 with a message on `err` and nothing written otherwise.
int run_export(const ExportOptions& options, const CommandContext& ctx, std::ostream& out, std::ostream& err);

}  // namespace qorv::recovery
