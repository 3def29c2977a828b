#pragma once
// The desktop window. The header stays free of GTK so main.cpp does not depend on it.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "assets/assets.hpp"

namespace qorv::shell {

struct WindowConfig {
  std::string label = "main";
  std::string title;
  int width = 1280, height = 800;
  int min_width = 900, min_height = 600;
  std::string start_page = "index.html";
};

// Assembled once, before the shell starts.
struct AppConfig {
  std::string app_identifier;
  std::string product_name;
  std::string version;
  WindowConfig window;
  std::span<const assets::Asset> assets;
  bool automation = false;                        // let WebKitWebDriver drive the window
  std::optional<std::filesystem::path> print_to;  // print tickets silently as PDFs into this folder
};

// Runs the application until its window closes. Answers the process exit status.
int run(const AppConfig& config);

}  // namespace qorv::shell
