// Options and the start-up sequence.
#include <pthread.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.hpp"
#include "assets/serve.hpp"
#include "build_settings.hpp"
#include "commands/bridge_request.hpp"
#include "commands/registry.hpp"
#include "printing/cups_client.hpp"
#include "recovery/export.hpp"
#include "shell/app.hpp"

namespace {

// For a configuration that cannot be built and for exceptions that reach main. A command that
// fails or a port that cannot be bound returns 1 instead.
constexpr int exit_fatal = 101;
constexpr int exit_usage = 2;
constexpr std::uint16_t default_serve_port = 8765;
// 8 shifted left by 20 bits is 8,388,608 bytes.
constexpr std::size_t config_stack_bytes = std::size_t{8} << 20;

enum class Mode { window, serve, command, recover, help };

struct Options {
  Mode mode = Mode::window;
  std::uint16_t port = default_serve_port;
  std::string command;
  // Stays nullopt when no JSON was given; run_command then passes an empty object.
  std::optional<std::string> command_args;
  bool automation = false;
  std::optional<std::filesystem::path> print_to;
  qorv::recovery::ExportOptions recovery;
};

void print_usage(std::ostream& out) {
  out << "usage: qorv-entry [--automation] [--print-to DIR]\n"
         "       qorv-entry --serve [--port N]\n"
         "       qorv-entry --command NAME [JSON]\n"
         "       qorv-entry --export FILE [--device-id ID] [--out DIR]\n";
}

// Returns nullopt with the reason in error. Most conflicts are judged after the loop, so that
// --port 9000 --serve works as well as --serve --port 9000.
std::optional<Options> parse_options(const std::vector<std::string_view>& args, std::string& error) {
  Options o;
  bool serve = false, port_given = false, recovery_option = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    // Takes the next argument as the current option's value and moves i past it, so the loop does
    // not read it as an option. On a missing value it has already set error, and the caller just
    // returns.
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= args.size()) {
        error = std::string(a) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    // Ends parsing at once: arguments after it are not looked at, though an error before it still
    // wins.
    if (a == "--help" || a == "-h") {
      o.mode = Mode::help;
      return o;
    } else if (a == "--serve") {
      serve = true;
    } else if (a == "--port") {
      auto v = value();
      if (!v) return std::nullopt;
      unsigned port = 0;
      auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
      // Three separate failures: no number at the start, text left over as in "80x", and a number
      // such as 70000 that parses but would be cut by the cast to 16 bits.
      if (ec != std::errc{} || end != v->data() + v->size() || port > 65535) {
        error = "invalid port: " + std::string(*v);
        return std::nullopt;
      }
      o.port = static_cast<std::uint16_t>(port);
      port_given = true;
    } else if (a == "--automation") {
      o.automation = true;
    } else if (a == "--print-to") {
      auto v = value();
      if (!v) return std::nullopt;
      o.print_to = std::filesystem::path(*v);
    } else if (a == "--export") {
      auto v = value();
      if (!v) return std::nullopt;
      o.mode = Mode::recover;
      o.recovery.file = std::filesystem::path(*v);
    } else if (a == "--device-id") {
      auto v = value();
      if (!v) return std::nullopt;
      o.recovery.device_id = std::string(*v);
      recovery_option = true;
    } else if (a == "--out") {
      auto v = value();
      if (!v) return std::nullopt;
      o.recovery.out_dir = std::filesystem::path(*v);
      recovery_option = true;
    } else if (a == "--command") {
      auto v = value();
      if (!v) return std::nullopt;
      o.mode = Mode::command;
      o.command = *v;
      // The next argument counts as JSON unless it starts with two dashes, so a negative number
      // like -5 is still taken as JSON.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) o.command_args = std::string(args[++i]);
      // The command name and its JSON must close the line. That is why the conflicts below can be
      // checked here already, against the options that came before.
      if (i + 1 < args.size()) {
        error = "--command takes no further options";
        return std::nullopt;
      }
      if (serve || o.automation || o.print_to || port_given) {
        error = "--command cannot be combined with other options";
        return std::nullopt;
      }
    } else {
      error = "unknown option: " + std::string(a);
      return std::nullopt;
    }
  }
  // Handled ahead of the other checks because --device-id and --out are allowed here and refused
  // after this block.
  if (o.mode == Mode::recover) {
    if (serve || o.automation || o.print_to || port_given) {
      error = "--export cannot be combined with other options than --device-id and --out";
      return std::nullopt;
    }
    return o;
  }
  if (recovery_option) {
    error = "--device-id and --out belong to --export";
    return std::nullopt;
  }
  if (serve) {
    if (o.automation || o.print_to) {
      error = "--serve cannot be combined with --automation or --print-to";
      return std::nullopt;
    }
    // Set after the loop, once it is known that no window option came along.
    o.mode = Mode::serve;
  } else if (port_given) {
    error = "--port belongs to --serve";
    return std::nullopt;
  }
  return o;
}

int run_serve(std::uint16_t port) {
  qorv::assets::AssetServer server(qorv::assets::compiled_table());
  auto bound = server.listen(port);
  if (!bound) {
    std::cerr << "cannot listen on 127.0.0.1:" << port << ": " << bound.error() << "\n";
    return 1;
  }
  // Prints the port that listen reported, not the one asked for. std::endl flushes, so a process
  // reading the output through a pipe gets the address before run() starts.
  std::cout << "http://127.0.0.1:" << *bound << "/" << std::endl;
  server.run();
  return 0;
}

// One command without a window; migration runs first, as at a normal start.
int run_command(const std::string& name, const std::optional<std::string>& raw_args) {
  // Refused before the arguments are parsed or any data is migrated; the context below is made
  // without dialogs.
  if (qorv::is_dialog_command(name)) {
    std::cerr << "Command " << name << " opens a dialog and needs the window\n";
    return 1;
  }
  qorv::Json args = qorv::Json::object();
  if (raw_args) {
    // The bounds are checked on the raw text, before the parser builds anything from it.
    if (auto bounded = qorv::check_json_bounds(*raw_args); !bounded) {
      std::cerr << "invalid JSON argument: " << bounded.error() << "\n";
      return 1;
    }
    try {
      args = qorv::Json::parse(*raw_args);
    } catch (const qorv::Json::exception& e) {
      std::cerr << "invalid JSON argument: " << e.what() << "\n";
      return 1;
    }
  }
  qorv::CommandContext context = qorv::system_context(nullptr);
  context.list_printers = qorv::printing::list_printers;
  // An exception from the migration is dropped so that the command still gets its turn.
  try {
    qorv::migrate_if_needed(context);
  } catch (...) {}
  try {
    // Errors go to stderr with exit code 1 and the answer goes to stdout, so a script can read
    // stdout as pure JSON.
    qorv::CommandResult result = qorv::dispatch(context, name, args);
    if (!result) {
      std::cerr << result.error() << "\n";
      return 1;
    }
    // dump() throws on a string that is not valid UTF-8; inside this try, that ends as a message
    // and exit code 1.
    std::cout << result->dump() << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

// Step 1 of the start-up: the configuration is assembled on its own thread with an 8 MiB stack.
struct ConfigJob {
  // Borrowed from run_window, which keeps the options alive until the thread has been joined.
  const Options* options;
  qorv::shell::AppConfig config;
  // Empty means success; run_window decides by this alone whether config may be used.
  std::string error;
};

// Thread entry point; raw is the ConfigJob. Exceptions are turned into text here because one that
// leaves a thread's function terminates the process instead of reaching main.
void* assemble_config(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  try {
    qorv::shell::AppConfig& c = job->config;
    c.app_identifier = qorv::build::app_identifier;
    c.product_name = qorv::build::product_name;
    c.version = qorv::build::version;
    c.window.title = qorv::build::product_name;
    c.assets = qorv::assets::compiled_table();
    // Looked up now so that a build without its start page fails with a message before the shell
    // is started.
    if (!qorv::assets::find(c.assets, "/" + c.window.start_page)) throw std::runtime_error("the start page is missing");
    c.automation = job->options->automation;
    // Resolved against the working directory of this moment, so a later change of directory does
    // not move the output.
    if (job->options->print_to) c.print_to = std::filesystem::absolute(*job->options->print_to);
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

int run_window(const Options& options) {
  // Lives on this stack and is written by the other thread without a lock. That works because this
  // function does not touch it between pthread_create and pthread_join.
  ConfigJob job{&options, {}, {}};
  pthread_attr_t attr;
  pthread_t thread;
  // The steps depend on each other and the conditions stop at the first failure, so no thread is
  // created with attributes that were not set up.
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, config_stack_bytes) != 0 ||
      pthread_create(&thread, &attr, assemble_config, &job) != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    return exit_fatal;
  }
  pthread_attr_destroy(&attr);
  // Waits for the thread to finish and makes its writes to job visible here.
  pthread_join(thread, nullptr);
  if (!job.error.empty()) {
    std::cerr << "failed to create the application configuration: " << job.error << "\n";
    return exit_fatal;
  }
  // The shell runs on the calling thread; the helper thread has ended by now.
  return qorv::shell::run(job.config);
}

int run(int argc, char** argv) {
  // Views into argv, which lasts as long as the process. The program name is skipped.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string error;
  auto options = parse_options(args, error);
  if (!options) {
    std::cerr << "qorv-entry: " << error << "\n";
    print_usage(std::cerr);
    return exit_usage;
  }
  switch (options->mode) {
    case Mode::help: print_usage(std::cout); return 0;
    case Mode::serve: return run_serve(options->port);
    case Mode::command: return run_command(options->command, options->command_args);
    case Mode::recover:
      return qorv::recovery::run_export(options->recovery, qorv::system_context(nullptr), std::cout, std::cerr);
    case Mode::window: break;
  }
  return run_window(*options);
}

}  // namespace

// Anything thrown this far (out of memory, a failing stream) ends the run with a message, not an abort.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "qorv-entry: %s\n", e.what());
  } catch (...) {
    (void)std::fprintf(stderr, "qorv-entry: unexpected failure\n");
  }
  return exit_fatal;
}
