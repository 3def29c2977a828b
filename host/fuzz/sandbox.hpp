#pragma once
// A throw-away installation for fuzz targets: an executable folder under one temporary root (on
// tmpfs when there is one), and a command context pointing there.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/registry.hpp"

namespace qorv::fuzz {

namespace fs = std::filesystem;

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void violated(const std::string& what) {
  (void)std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}

// Answers save dialogs with one fixed file inside the sandbox; never picks a folder.
struct FixedDialogs : Dialogs {
  fs::path save_to;
  std::optional<fs::path> pick_folder() override { return std::nullopt; }
  std::optional<fs::path> save_file(const std::string&, const std::string&, const std::string&) override {
    return save_to;
  }
};

class Sandbox {
 public:
  Sandbox() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string tmpl = (base / "qorv-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) violated("cannot make the sandbox");
    root = tmpl;
    dialogs.save_to = root / "report" / "out.bin";
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A clean installation and a fresh context (no saves open) for one input.
  CommandContext reset() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
    fs::create_directories(exe_dir(), ec);
    fs::create_directories(dialogs.save_to.parent_path(), ec);
    CommandContext ctx;
    ctx.executable_path = [this] { return std::optional(exe_dir() / "qorv-entry"); };
    ctx.app_data_dir = [this] { return std::optional(root / "xdg"); };
    ctx.documents_dir = [this] { return std::optional(root / "docs"); };
    ctx.platform_uuid = [] { return std::optional<std::string>("00000000-0000-4000-8000-000000000000"); };
    ctx.dir_writable = [](const fs::path&) { return true; };
    ctx.dialogs = &dialogs;
    return ctx;
  }

  fs::path exe_dir() const { return root / "app"; }

  fs::path root;
  FixedDialogs dialogs;
};

}  // namespace qorv::fuzz
