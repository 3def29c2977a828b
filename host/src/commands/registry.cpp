#include "commands/registry.hpp"

#include <array>
#include <span>

#include "commands/data_files.hpp"
#include "commands/machine_id.hpp"
#include "commands/paths.hpp"
#include "commands/report_file.hpp"

namespace qorv {
namespace {

using Args = std::span<const std::string>;  // values of the listed keys, in their order
using Handler = CommandResult (*)(const CommandContext&, Args);

struct Command {
  std::string_view name;
  std::vector<std::string_view> keys;
  Handler run;
  bool opens_dialog = false;
};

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
  switch (value.type()) {
    case Json::value_t::boolean: found = "boolean `" + value.dump() + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case Json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    default: found = value.type_name(); break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

std::expected<std::vector<std::string>, std::string> take_args(const Command& command, const Json& args) {
  std::vector<std::string> values;
  if (command.keys.empty()) return values;
  const std::string name(command.name);
  if (!args.is_null() && !args.is_object()) {
    return std::unexpected("invalid args for command `" + name + "`: " + type_reason(args, "an object"));
  }
  for (std::string_view key : command.keys) {
    const std::string k(key);
    if (!args.is_object() || !args.contains(k)) {
      return std::unexpected("command " + name + " missing required key " + k);
    }
    const Json& value = args.at(k);
    if (!value.is_string()) {
      return std::unexpected("invalid args `" + k + "` for command `" + name + "`: " + type_reason(value, "a string"));
    }
    values.push_back(value.get<std::string>());
  }
  return values;
}

}  // namespace

CommandResult dispatch(const CommandContext& ctx, std::string_view name, const Json& args) {
  const Command* command = find(name);
  if (command == nullptr) return std::unexpected("Command " + std::string(name) + " not found");
  auto values = take_args(*command, args);
  if (!values) return std::unexpected(values.error());
  return command->run(ctx, *values);
}

bool is_dialog_command(std::string_view name) {
  const Command* command = find(name);
  return command != nullptr && command->opens_dialog;
}

}  // namespace qorv
