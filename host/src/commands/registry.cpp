/*
 * Maps command names to handlers and runs them on checked JSON arguments. A call is looked up in a
 * static table, its arguments are tested against the keys the entry lists, and the handler then
 * reads them by position through a small typed view. The argument pointers borrow from the
 * caller's JSON, which must stay alive and unchanged until the handler returns. A command may
 * carry a failure hook, which runs on a refused argument, an error answer or an exception alike.
 */
#include "commands/registry.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "commands/data_files.hpp"
#include "commands/db_save_stream.hpp"
#include "commands/machine_id.hpp"
#include "commands/paths.hpp"
#include "commands/printers.hpp"
#include "commands/report_file.hpp"

namespace qorv {
namespace {

// JSON numbers from a page are often doubles; an integral one up to 2^53 is taken exactly.
std::optional<std::uint64_t> integer_value(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // Also true for unsigned values, but those have already returned, so what is left is a signed
  // number that may be negative.
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
    return std::nullopt;
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The range is tested before the cast because converting a double that does not fit is
    // undefined; NaN fails the first comparison. 58.0 gives 58, while 58.5 and -1.0 give nullopt.
    if (d >= 0 && d <= 9007199254740992.0 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// The values of the listed keys, in their order, already checked against their kinds.
class Args {
 public:
  explicit Args(std::span<const Json* const> values) : values_(values) {}
  // The index is the key's position in the command's list. get_ref throws on a value that is not a
  // string, which take_args has ruled out for string keys.
  const std::string& operator[](std::size_t i) const { return values_[i]->get_ref<const std::string&>(); }
  // The fallback 0 is not reached for a key made with Key::number, since take_args refuses values
  // that have no integer reading.
  std::uint64_t integer(std::size_t i) const { return integer_value(*values_[i]).value_or(0); }

 private:
  std::span<const Json* const> values_;
};
using Handler = CommandResult (*)(const CommandContext&, Args);

// The converting constructor is implicit so that the table can list plain strings as keys. The
// name is a view, so it must point at text that outlives the table, as literals do.
struct Key {
  std::string_view name;
  bool integer = false;
  Key(const char* n) : name(n) {}  // a string argument
  static Key number(const char* n) {
    Key k(n);
    k.integer = true;
    return k;
  }
};

struct Command {
  std::string_view name;
  std::vector<Key> keys;
  Handler run;
  // Read through is_dialog_command by callers that have no window; dispatch itself does not look
  // at it.
  bool opens_dialog = false;
  // Run with the raw arguments whenever the command fails, however early it was refused.
  void (*on_failure)(const CommandContext&, const Json& args) = nullptr;
};

// Built on the first call and constant afterwards, so pointers into it stay valid. The order of an
// entry's keys fixes the indexes its lambda uses: in print_ticket, a.integer(3) is paperWidthMm.
// Reordering keys means renumbering the lambda too.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"save_db", {"data"}, [](auto& c, Args a) { return save_db(c, a[0]); }},
      {"load_db", {}, [](auto& c, Args) { return load_db(c); }},
      {"get_machine_id", {}, [](auto& c, Args) { return get_machine_id(c); }},
      {"get_data_path", {}, [](auto& c, Args) { return get_data_path(c); }},
      {"get_data_paths", {}, [](auto& c, Args) { return get_data_paths(c); }},
      {"set_data_paths", {"dbDir", "backupDir"}, [](auto& c, Args a) { return set_data_paths(c, a[0], a[1]); }},
      {"accept_default_paths", {}, [](auto& c, Args) { return accept_default_paths(c); }},
      {"paths_configured", {}, [](auto& c, Args) { return paths_configured(c); }},
      {"pick_folder", {}, [](auto& c, Args) { return pick_folder(c); }, true},
      {"list_backup_files", {}, [](auto& c, Args) { return list_backup_files(c); }},
      {"save_backup_file", {"filename", "data"}, [](auto& c, Args a) { return save_backup_file(c, a[0], a[1]); }},
      {"load_backup_file", {"filename"}, [](auto& c, Args a) { return load_backup_file(c, a[0]); }},
      {"delete_backup_file", {"filename"}, [](auto& c, Args a) { return delete_backup_file(c, a[0]); }},
      {"save_report_file",
       {"defaultName", "dataB64", "filterName", "filterExt"},
       [](auto& c, Args a) { return save_report_file(c, a[0], a[1], a[2], a[3]); },
       true},
      {"begin_db_save", {}, [](auto& c, Args) { return begin_db_save(c); }},
      {"append_db_save",
       {"handle", "data"},
       [](auto& c, Args a) { return append_db_save(c, a[0], a[1]); },
       false,
       end_named_db_save},
      {"commit_db_save", {"handle"}, [](auto& c, Args a) { return commit_db_save(c, a[0]); }},
      {"abort_db_save", {"handle"}, [](auto& c, Args a) { return abort_db_save(c, a[0]); }},
      {"load_db_range",
       {Key::number("offset"), Key::number("length")},
       [](auto& c, Args a) { return load_db_range(c, a.integer(0), a.integer(1)); }},
      {"list_printers", {}, [](auto& c, Args) { return list_printers(c); }},
      {"print_ticket",
       {"html", "number", "printer", Key::number("paperWidthMm")},
       [](auto& c, Args a) { return print_ticket(c, a[0], a[1], a[2], a.integer(3)); }},
  };
  return table;
}

const Command* find(std::string_view name) {
  for (const auto& command : commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The decoder's reason for a value that is not a string.
std::string type_reason(const Json& value, std::string_view expected) {
  std::string found;
  // Booleans and numbers are quoted with their value, other kinds by type name alone, so a long
  // string or object is not echoed. For 5.5 where an integer is due: "invalid type: floating point
  // `5.5`, expected a non-negative integer".
  switch (value.type()) {
    case Json::value_t::boolean: found = "boolean `" + value.dump() + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case Json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    default: found = value.type_name(); break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

// Returns one pointer per key, in key order, or the text for the first key that fails. The
// pointers lead into args; nothing is copied.
std::expected<std::vector<const Json*>, std::string> take_args(const Command& command, const Json& args) {
  std::vector<const Json*> values;
  if (command.keys.empty()) return values;
  const std::string name(command.name);
  // Null is let through here and then fails in the loop as a missing first key.
  if (!args.is_null() && !args.is_object()) {
    return std::unexpected("invalid args for command `" + name + "`: " + type_reason(args, "an object"));
  }
  for (const Key& key : command.keys) {
    const std::string k(key.name);
    if (!args.is_object() || !args.contains(k)) {
      return std::unexpected("command " + name + " missing required key " + k);
    }
    const Json& value = args.at(k);
    const auto refuse = [&](std::string_view expected) {
      return std::unexpected("invalid args `" + k + "` for command `" + name + "`: " + type_reason(value, expected));
    };
    if (key.integer && !integer_value(value)) return refuse("a non-negative integer");
    if (!key.integer && !value.is_string()) return refuse("a string");
    values.push_back(&value);
  }
  return values;
}

}  // namespace

CommandResult dispatch(const CommandContext& ctx, std::string_view name, const Json& args) {
  const Command* command = find(name);
  if (command == nullptr) return std::unexpected("Command " + std::string(name) + " not found");
  try {
    // Args is a span over this vector, so the vector has to outlive the run call below.
    auto values = take_args(*command, args);
    CommandResult result = values ? command->run(ctx, Args(*values)) : std::unexpected(values.error());
    // The hook gets the raw arguments because the checked ones may not exist: the failure can come
    // from take_args itself.
    if (!result && command->on_failure) command->on_failure(ctx, args);
    return result;
  } catch (...) {
    // An exception counts as a failure too; the hook runs first, then the caller sees the same
    // exception.
    if (command->on_failure) command->on_failure(ctx, args);
    throw;
  }
}

void note_refused(const CommandContext& ctx, std::string_view name, const Json& args) {
  const Command* command = find(name);
  if (command != nullptr && command->on_failure) command->on_failure(ctx, args);
}

bool is_dialog_command(std::string_view name) {
  const Command* command = find(name);
  return command != nullptr && command->opens_dialog;
}

}  // namespace qorv
