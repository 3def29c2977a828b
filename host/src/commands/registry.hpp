#pragma once
// The host's command surface: a name → handler table, JSON in, JSON or one error text out.
// Nothing here touches GTK; dialogs come in through the context.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qorv {

using Json = nlohmann::json;
using CommandResult = std::expected<Json, std::string>;

// Open streamed saves of the database file; one table per context, shared by its copies.
class DbSaves;
std::shared_ptr<DbSaves> make_db_saves();

// The two modal dialogs. The shell supplies GTK ones; tests supply scripted ones.
struct Dialogs {
  virtual ~Dialogs() = default;
  virtual std::optional<std::filesystem::path> pick_folder() = 0;
  virtual std::optional<std::filesystem::path> save_file(const std::string& default_name,
                                                         const std::string& filter_name,
                                                         const std::string& filter_ext) = 0;
};

// One printer of the system's print service, as list_printers answers it.
enum class PrinterState { idle, printing, stopped };
struct PrinterInfo {
  std::string name;
  bool is_default = false;
  PrinterState state = PrinterState::stopped;
};
using PrinterList = std::expected<std::vector<PrinterInfo>, std::string>;

// A document for a printer, already checked. paper_width_mm is the roll's width (58 or 80).
struct TicketPrintRequest {
  std::string html;
  std::string number;
  std::string printer;
  int paper_width_mm = 58;
};

// Prints without a dialog. Queues and returns at once: the window reports a failure to the page later.
struct TicketPrinter {
  virtual ~TicketPrinter() = default;
  virtual void print(TicketPrintRequest request) = 0;
};

// What the commands need from the operating system, substitutable in tests.
struct CommandContext {
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::function<std::optional<std::filesystem::path>()> app_data_dir;  // per-application data folder
  std::function<std::optional<std::filesystem::path>()> documents_dir;
  std::function<std::optional<std::string>()> platform_uuid;  // ioreg, then /etc/machine-id
  Dialogs* dialogs = nullptr;                                 // null: dialog commands unavailable
  // Whether a folder accepts new files; empty means access(dir, W_OK). An executable folder that
  // cannot be written (an installed copy) keeps paths.json and data in app_data_dir instead.
  std::function<bool(const std::filesystem::path&)> dir_writable;
  std::shared_ptr<DbSaves> db_saves = make_db_saves();
  // The print service; empty where no printing is set up (fuzzing, some tests).
  std::function<PrinterList()> list_printers;
  TicketPrinter* ticket_printer = nullptr;  // null without the window
};

// The context of the running process (real executable path, XDG folders, machine id sources).
CommandContext system_context(Dialogs* dialogs);

// Runs one command by name; unknown names answer "Command <name> not found".
// Arguments: every listed key must be present with a string value, or a non-negative integer where
// the command takes a number (an integral float up to 2^53 counts). A command without arguments
// ignores `args` whatever it is; a command with arguments treats null as an empty object (so the
// first key is reported missing) and refuses any other non-object with "invalid args for command
// `<name>`: invalid type: <type>, expected an object".
// An append_db_save that fails anywhere, its arguments refused included, ends the live save its
// "handle" names: the page counts on a refused piece ending the save.
CommandResult dispatch(const CommandContext& ctx, std::string_view name, const Json& args);

// A request for `name` refused before dispatch (the bridge could not read it whole), with what
// could be read of its arguments: it ends what a failure in dispatch would end.
void note_refused(const CommandContext& ctx, std::string_view name, const Json& args);

// Names of the commands that open a dialog.
bool is_dialog_command(std::string_view name);

// Copies data from older locations; run once at start-up before the first command. Never fails.
void migrate_if_needed(const CommandContext& ctx);

}  // namespace qorv
