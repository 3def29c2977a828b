#include "recovery/export.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "build_settings.hpp"
#include "commands/bridge_request.hpp"
#include "commands/machine_id.hpp"
#include "commands/paths.hpp"
#include "recovery/csv.hpp"
#include "store/salted_cipher.hpp"
#include "store/snapshot_fill.hpp"
#include "store/value_cipher.hpp"
#include "support/base64.hpp"
#include "support/files.hpp"
#include "support/system_error.hpp"
#include "support/utf8.hpp"

namespace qorv::recovery {
namespace fs = std::filesystem;
using store::device_passphrase;
using store::open_salted;
using store::unscramble_device_id;
namespace {

constexpr std::string_view value_tag = "ZQ1:";

struct Table {
  const char* key;    // store key in a database file
  const char* field;  // field of a backup snapshot
  const char* file;
  std::vector<std::string> columns;
};

const std::vector<Table>& tables() {
  static const std::vector<Table> list = {
      {"zq_ticket_transactions",
       "transactions",
       "transactions.csv",
       {"id",          "ticket_number", "transaction_date", "payment_method", "member_count", "member_price",
        "adult_count", "adult_price",   "male_count",       "male_price",     "female_count", "female_price",
        "child_count", "child_price",   "total_persons",    "total_amount",   "currency",     "notes",
        "created_at",  "reprinted_at"}},
      {"zq_commissions",
       "commissions",
       "commissions.csv",
       {"id", "date", "person_name", "phone", "amount", "currency", "notes", "created_at"}},
      {"zq_expenses",
       "expenses",
       "expenses.csv",
       {"id", "date", "description", "category", "amount", "currency", "notes", "created_at"}},
      {"zq_day_closes",
       "day_closes",
       "closes.csv",
       {"id",
        "number",
        "closed_at",
        "covers_from",
        "first_ticket",
        "last_ticket",
        "member_mode",
        "currency",
        "currency_symbol",
        "ticket_count",
        "total_persons",
        "total_adults",
        "total_children",
        "total_males",
        "total_females",
        "total_revenue",
        "cash_revenue",
        "upi_revenue",
        "cash_count",
        "upi_count",
        "total_commissions",
        "commission_count",
        "total_expenses",
        "expense_count",
        "net_revenue"}},
  };
  return list;
}
constexpr const char* settings_key = "zq_ticket_settings";

// Thrown for a text nested deeper than the bridge accepts; export_records answers it as the error.
struct TooDeep {
  std::string what;  // the file or stored value that holds it
};

// Copying a parsed value and writing it out recurse once per level, so a deeper text is refused
// before anything is built from it: the tool reads damaged files and must not crash on them.
Json parse_json(std::string_view text, std::string_view what) {
  if (!is_valid_utf8(text)) return Json(Json::value_t::discarded);
  if (json_depth(text, max_json_depth) > max_json_depth) throw TooDeep{std::string(what)};
  return Json::parse(text, nullptr, false);
}

// A stored value: under one of the passphrases with the tag, or an older value kept as plain JSON.
std::optional<std::string> open_value(std::string_view raw, const std::vector<std::string>& passphrases,
                                      std::string_view key) {
  for (const auto& passphrase : passphrases) {
    auto plain = open_salted(raw, passphrase);
    if (plain && is_valid_utf8(*plain) && std::string_view(*plain).starts_with(value_tag))
      return plain->substr(value_tag.size());
  }
  if (!parse_json(raw, key).is_discarded()) return std::string(raw);
  return std::nullopt;
}

std::vector<std::string> passphrases_for(const std::vector<std::string>& device_ids) {
  std::vector<std::string> out;
  for (const auto& id : device_ids) {
    if (id.empty()) continue;
    std::string p = device_passphrase(id);
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
  }
  out.emplace_back(build::default_value_passphrase);
  return out;
}

std::string settings_file(const Json& settings) {
  return (settings.is_object() ? settings : Json::object()).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Exported from_backup(const Json& snapshot) {
  Exported out{"backup file", {}, {}};
  for (const auto& t : tables()) {
    const auto it = snapshot.find(t.field);
    const Json records = it != snapshot.end() && it->is_array() ? *it : Json::array();
    out.files[t.file] = csv_document(records, t.columns);
  }
  const auto settings = snapshot.find("settings");
  out.files["settings.json"] = settings_file(settings != snapshot.end() ? *settings : Json());
  return out;
}

std::expected<Exported, std::string> from_database(const Json& snapshot, const std::vector<std::string>& passphrases) {
  Exported out{"database file", {}, {}};
  int present = 0, opened = 0;
  // The value at `key` as JSON, or why it is left out.
  const auto value = [&](const char* key) -> std::optional<Json> {
    const auto it = snapshot.find(key);
    if (it == snapshot.end() || (it->is_string() && it->get<std::string>().empty())) return std::nullopt;
    ++present;
    const auto text = it->is_string() ? open_value(it->get<std::string>(), passphrases, key) : std::nullopt;
    if (!text) {
      out.unopened.push_back(std::string(key) + ": does not open with the device identifier");
      return std::nullopt;
    }
    Json parsed = parse_json(*text, key);
    if (parsed.is_discarded()) {
      out.unopened.push_back(std::string(key) + ": not JSON");
      return std::nullopt;
    }
    ++opened;
    return parsed;
  };
  for (const auto& t : tables()) {
    Json records = value(t.key).value_or(Json::array());
    if (!records.is_array()) {
      out.unopened.push_back(std::string(t.key) + ": not a list");
      records = Json::array();
    }
    out.files[t.file] = csv_document(records, t.columns);
  }
  out.files["settings.json"] = settings_file(value(settings_key).value_or(Json()));
  if (present > 0 && opened == 0) {
    return std::unexpected(
        std::string("none of the stored records opens with the device identifier: the file was "
                    "written on another machine (give its identifier with --device-id)"));
  }
  return out;
}

// The identifier get_machine_id would answer, without storing anything.
std::optional<std::string> this_machine_id(const CommandContext& ctx) {
  if (auto dir = get_default_app_dir(ctx)) {
    if (auto read = read_text_file(*dir / device_id_file_name)) {
      const std::optional<std::string>& text = *read;
      const std::string_view id = text ? trim_unicode_space(*text) : std::string_view();
      if (!id.empty()) return std::string(id);
    }
  }
  return ctx.platform_uuid ? ctx.platform_uuid() : std::nullopt;
}

// The temporary folder of one export, removed with whatever it still holds unless kept.
struct Staging {
  fs::path dir;
  bool keep = false;
  Staging() = default;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    std::error_code ignored;
    if (!dir.empty() && !keep) fs::remove_all(dir, ignored);
  }
};

// Puts the files into `dir` all together or not at all: written into a temporary folder inside it,
// then renamed into place, each old file first moved aside into that folder. A failure on the way
// moves back what was already replaced, so an export never leaves new files beside old ones.
Status write_together(const fs::path& dir, const std::map<std::string, std::string>& files) {
  Staging staging;
  std::string made = (dir / ".qorv-export-XXXXXX").string();
  if (::mkdtemp(made.data()) == nullptr) return std::unexpected("cannot create " + made + ": " + last_system_error());
  staging.dir = made;
  for (const auto& [name, content] : files) {
    if (auto written = write_file_atomic(staging.dir / name, content); !written) {
      return std::unexpected("cannot write " + (dir / name).string() + ": " + written.error());
    }
  }
  struct Moved {
    fs::path target, old;  // old: where the replaced file waits, empty when there was none
  };
  std::vector<Moved> moved;
  const auto fail = [&](const fs::path& target, int error) -> Status {
    std::string text = "cannot write " + target.string() + ": " + system_error_text(error);
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      if (it->old.empty()) {
        ::unlink(it->target.c_str());
      } else if (::rename(it->old.c_str(), it->target.c_str()) != 0) {
        staging.keep = true;  // never removed with the temporary folder
      }
    }
    if (staging.keep) text += "; earlier files that could not be put back are in " + staging.dir.string();
    return std::unexpected(text);
  };
  for (const auto& [name, content] : files) {
    Moved m{dir / name, {}};
    struct stat st;
    if (::lstat(m.target.c_str(), &st) == 0) {
      // A folder in the way would be moved aside and then removed with the temporary folder.
      if (S_ISDIR(st.st_mode)) return fail(m.target, EISDIR);
      m.old = staging.dir / (name + ".old");
      if (::rename(m.target.c_str(), m.old.c_str()) != 0) return fail(m.target, errno);
    } else if (errno != ENOENT) {
      return fail(m.target, errno);
    }
    if (::rename((staging.dir / name).c_str(), m.target.c_str()) != 0) {
      const int error = errno;
      if (!m.old.empty()) moved.push_back(m);  // its old file goes back with the others
      return fail(m.target, error);
    }
    moved.push_back(std::move(m));
  }
  sync_dir(dir);
  return {};
}

std::expected<Exported, std::string> read_either_kind(std::string_view text, const std::vector<std::string>& device_ids,
                                                      bool use_recorded_id) {
  // A database file: the snapshot under the database passphrase, or the snapshot's plain JSON.
  Json snapshot(Json::value_t::discarded);
  if (auto snapshot_text = store::database_snapshot_text(text))
    snapshot = parse_json(*snapshot_text, "the database file");
  if (snapshot.is_object()) {
    std::vector<std::string> ids = device_ids;
    if (use_recorded_id) {
      if (auto it = snapshot.find("zq__device_mid"); it != snapshot.end() && it->is_string()) {
        ids.push_back(unscramble_device_id(it->get<std::string>()));
      }
    }
    return from_database(snapshot, passphrases_for(ids));
  }
  // A backup file: one value holding the backup snapshot.
  for (const auto& passphrase : passphrases_for(device_ids)) {
    auto plain = open_salted(text, passphrase);
    if (!plain || !is_valid_utf8(*plain) || !std::string_view(*plain).starts_with(value_tag)) continue;
    Json backup = parse_json(std::string_view(*plain).substr(value_tag.size()), "the backup file");
    if (backup.is_object()) return from_backup(backup);
  }
  return std::unexpected(std::string(
      "neither a database file nor a backup file that opens with the device identifier (a backup written on another "
      "machine needs that machine's identifier: --device-id)"));
}

}  // namespace

std::expected<Exported, std::string> export_records(std::string_view text, const std::vector<std::string>& device_ids,
                                                    bool use_recorded_id) {
  try {
    return read_either_kind(text, device_ids, use_recorded_id);
  } catch (const TooDeep& deep) {
    return std::unexpected(deep.what + " is nested too deeply: more than " + std::to_string(max_json_depth) +
                           " levels (damaged data)");
  }
}

int run_export(const ExportOptions& options, const CommandContext& ctx, std::ostream& out, std::ostream& err) {
  const std::string name = options.file.string();
  auto read = read_text_file(options.file);
  std::optional<std::string> text;
  if (read) text = std::move(*read);
  if (!text) {
    err << "qorv-entry: cannot read " << name << ": "
        << (read ? "No such file or directory (os error 2)" : read.error()) << "\n";
    return 1;
  }
  std::vector<std::string> ids;
  if (options.device_id) {
    ids.push_back(*options.device_id);
  } else if (auto id = this_machine_id(ctx)) {
    ids.push_back(*id);
  }
  auto exported = export_records(*text, ids, !options.device_id);
  if (!exported) {
    err << "qorv-entry: cannot export " << name << ": " << exported.error() << "\n";
    return 1;
  }
  for (const auto& reason : exported->unopened) err << "qorv-entry: left out " << reason << "\n";
  if (auto made = create_dir_all(options.out_dir); !made) {
    err << "qorv-entry: cannot create " << options.out_dir.string() << ": " << made.error() << "\n";
    return 1;
  }
  if (auto written = write_together(options.out_dir, exported->files); !written) {
    err << "qorv-entry: " << written.error() << "\n";
    return 1;
  }
  out << "Exported the " << exported->kind << " " << name << " into " << options.out_dir.string() << "\n";
  return 0;
}

}  // namespace qorv::recovery
