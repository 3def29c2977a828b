/*
 * Calls commands by name with JSON arguments and checks the answer through ok or the exact error
 * text through err. The tests cover the steps before a command does its work: finding the name,
 * then checking the shape, presence and type of its arguments. The fixture's folder and dialog
 * record show whether a refused call left anything behind.
 */
#include "command_fixture.hpp"

namespace qorv::testing {
namespace {

using RegistryTest = CommandTest;

TEST_F(RegistryTest, UnknownNamesIncludingCaseVariantsAreNotFound) {
  // Names must match exactly: a different case, a trailing space or an empty name is refused, and
  // the error repeats the name as it was given.
  for (const char* name : {"Save_DB", "SAVE_DB", "load_db ", "", "nope"}) {
    EXPECT_EQ(err(name, {{"data", "x"}}), std::string("Command ") + name + " not found");
  }
  EXPECT_FALSE(fs::exists(exe_dir / "data"));
}

TEST_F(RegistryTest, ArgumentErrorsNameCommandAndKeyAndTouchNothing) {
  struct Case {
    const char* command;
    Json args;
    std::string error;
  };
  // Null arguments count as an empty object, so the missing key is reported, while an array or
  // string is refused as a whole. A key that is present but null is a type error, not a missing
  // key. With an empty object in mind, note that dbDir is named before backupDir is looked at.
  const std::vector<Case> cases = {
      {"save_db", Json::object(), "command save_db missing required key data"},
      {"save_db", nullptr, "command save_db missing required key data"},
      {"set_data_paths", {{"backupDir", ""}}, "command set_data_paths missing required key dbDir"},
      {"set_data_paths", {{"dbDir", ""}}, "command set_data_paths missing required key backupDir"},
      {"set_data_paths",
       {{"dbDir", nullptr}, {"backupDir", ""}},
       "invalid args `dbDir` for command `set_data_paths`: invalid type: null, expected a string"},
      {"save_backup_file",
       {{"filename", "a.bak"}, {"data", 7}},
       "invalid args `data` for command `save_backup_file`: invalid type: integer `7`, expected a string"},
      {"load_backup_file",
       {{"filename", Json::array()}},
       "invalid args `filename` for command `load_backup_file`: invalid type: array, expected a string"},
      {"save_report_file",
       {{"defaultName", "r.pdf"}, {"dataB64", ""}, {"filterName", "PDF Document"}, {"filterExt", true}},
       "invalid args `filterExt` for command `save_report_file`: invalid type: boolean `true`, expected a string"},
      {"save_db", Json::array({"x"}), "invalid args for command `save_db`: invalid type: array, expected an object"},
      {"save_db", "x", "invalid args for command `save_db`: invalid type: string, expected an object"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err(c.command, c.args), c.error) << c.command << " " << c.args.dump();
  }
  // Checked once after the loop: none of the refused calls wrote a file or opened a save dialog,
  // so arguments are checked before the work starts.
  EXPECT_EQ(names_in(exe_dir), std::vector<std::string>{});
  EXPECT_EQ(dialogs.save_calls.size(), 0u);
}

TEST_F(RegistryTest, CommandsWithoutArgumentsAcceptAnyArgumentValue) {
  for (const Json& args : {Json(), Json::object(), Json{{"extra", 1}}, Json::array({1}), Json("x"), Json(3)}) {
    EXPECT_EQ(ok("paths_configured", args), false) << args.dump();
    // Nothing has been saved yet, which load_db answers with null and not with an error.
    EXPECT_EQ(ok("load_db", args), nullptr) << args.dump();
    EXPECT_EQ(ok("list_backup_files", args), Json::array()) << args.dump();
  }
}

TEST_F(RegistryTest, ExtraKeysAreIgnored) {
  EXPECT_EQ(ok("save_db", {{"data", "abc"}, {"unused", 1}}), nullptr);
  EXPECT_EQ(ok("load_db"), "abc");
}

TEST_F(RegistryTest, BackToBackCommandsSeeEachOthersEffects) {
  ok("save_backup_file", {{"filename", "backup_1.bak"}, {"data", "one"}});
  EXPECT_EQ(ok("list_backup_files"), Json::array({"backup_1.bak"}));
  ok("delete_backup_file", {{"filename", "backup_1.bak"}});
  EXPECT_EQ(ok("list_backup_files"), Json::array());
}

TEST(Registry, DialogCommandsAreKnown) {
  EXPECT_TRUE(is_dialog_command("pick_folder"));
  EXPECT_TRUE(is_dialog_command("save_report_file"));
  EXPECT_FALSE(is_dialog_command("save_db"));
  EXPECT_FALSE(is_dialog_command("Pick_folder"));
}

}  // namespace
}  // namespace qorv::testing
