// One-time copy of data from the places earlier installations used.
#include "commands/data_files.hpp"
#include "commands/machine_id.hpp"
#include "commands/paths.hpp"
#include "support/files.hpp"

namespace qorv {
namespace fs = std::filesystem;

namespace {

// Component by component, so "a/b/" and "a/b" are the same folder.
bool same_path(const fs::path& a, const fs::path& b) {
  const auto parts = [](const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p) {
      // A trailing slash yields an empty last part. A leading "." is kept, and neither ".." nor
      // links are resolved.
      if (part.empty() || (part == "." && !out.empty())) continue;
      out.push_back(part);
    }
    return out;
  };
  return parts(a) == parts(b);
}

}  // namespace

// The database and the identifier are decided separately. Files already in the target win, and the
// source is left as it was.
void try_migrate_from(const fs::path& source, const fs::path& target) {
  if (same_path(source, target)) return;
  const fs::path db_source = source / db_file_name;
  const fs::path db_target = target / db_file_name;
  if (path_exists(db_source) && !path_exists(db_target)) {
    (void)create_dir_all(target);
    (void)copy_file_no_overwrite(db_source, db_target);
  }
  const fs::path id_source = source / device_id_file_name;
  const fs::path id_target = target / device_id_file_name;
  if (path_exists(id_source) && !path_exists(id_target)) {
    (void)copy_file_no_overwrite(id_source, id_target);
  }
}

// The order sets the priority: once the database has come from the application data folder, the
// copy in the documents folder is passed over. Results are ignored, so a failed copy does not stop
// the caller and is tried again on the next call.
void migrate_if_needed(const CommandContext& ctx) {
  const auto target = get_app_dir(ctx);
  if (!target) return;
  if (auto data = ctx.app_data_dir ? ctx.app_data_dir() : std::nullopt) try_migrate_from(*data, *target);
  if (auto docs = ctx.documents_dir ? ctx.documents_dir() : std::nullopt) try_migrate_from(*docs / "Gatewise", *target);
}

}  // namespace qorv
