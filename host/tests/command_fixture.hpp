/*
 * Runs commands against a CommandContext whose lookups are lambdas reading the test's own fields.
 * SetUp makes the folders and installs the lambdas, so a test can change exe_path, platform_uuid
 * or exe_dir_writable at any time and the next lookup sees it. Dialog answers are queued
 * beforehand and taken in order. ok and err go through run and record a test failure when the
 * command went the other way.
 */
#pragma once
// A throw-away installation for driving commands through dispatch: an executable folder, a
// per-application data folder and a Documents folder under one temporary root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/registry.hpp"

namespace qorv::testing {

namespace fs = std::filesystem;

// Stands in for the user at the dialogs. Calls are recorded before an answer is taken from the
// front of the queue; an empty queue answers nullopt, so a forgotten answer shows up as no choice
// and not as a crash.
struct ScriptedDialogs : Dialogs {
  std::deque<std::optional<fs::path>> answers;
  struct SaveCall {
    std::string default_name, filter_name, filter_ext;
  };
  std::vector<SaveCall> save_calls;
  int pick_calls = 0;

  std::optional<fs::path> pick_folder() override {
    ++pick_calls;
    return next();
  }
  std::optional<fs::path> save_file(const std::string& name, const std::string& filter,
                                    const std::string& ext) override {
    save_calls.push_back({name, filter, ext});
    return next();
  }

 private:
  std::optional<fs::path> next() {
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

class CommandTest : public ::testing::Test {
 protected:
  fs::path root, exe_dir, app_data, docs;
  std::optional<fs::path> exe_path;
  std::optional<std::string> platform_uuid;
  bool exe_dir_writable = true;
  // Counts the lookups, so a test can tell whether the id was asked for at all.
  int uuid_calls = 0;
  ScriptedDialogs dialogs;
  CommandContext ctx;

  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a modifiable string.
    std::string tmpl = (fs::temp_directory_path() / "qorv-test-XXXXXX").string();
    root = fs::path(::mkdtemp(tmpl.data()));
    exe_dir = root / "app";
    app_data = root / "xdg" / "in.qorv.entry";
    docs = root / "Documents";
    fs::create_directories(exe_dir);
    // Only a path: no such file is created, and exe_dir starts out empty.
    exe_path = exe_dir / "qorv-entry";
    ctx.executable_path = [this] { return exe_path; };
    ctx.app_data_dir = [this] { return std::optional(app_data); };
    ctx.documents_dir = [this] { return std::optional(docs); };
    ctx.platform_uuid = [this] {
      ++uuid_calls;
      return platform_uuid;
    };
    // Simulated instead of set by permissions, which would not stop a test running as root.
    ctx.dir_writable = [this](const fs::path& dir) { return dir != exe_dir || exe_dir_writable; };
    ctx.dialogs = &dialogs;
  }

  void TearDown() override { fs::remove_all(root); }

  CommandResult run(std::string_view name, const Json& args = Json::object()) { return dispatch(ctx, name, args); }

  // The answer of a command that must succeed.
  Json ok(std::string_view name, const Json& args = Json::object()) {
    auto result = run(name, args);
    EXPECT_TRUE(result.has_value()) << name << " failed: " << result.error();
    // EXPECT_TRUE lets the test go on, so a failed command still needs some value to answer.
    return result.value_or(Json("<failed>"));
  }

  // The error text of a command that must fail.
  std::string err(std::string_view name, const Json& args = Json::object()) {
    auto result = run(name, args);
    EXPECT_FALSE(result.has_value()) << name << " answered " << (result ? result->dump() : "");
    return result ? "<succeeded>" : result.error();
  }

  static void put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes can be read back at
    // once.
    std::ofstream(file, std::ios::binary) << bytes;
  }

  static std::string get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace qorv::testing
