/*
 * Checks how the database and backup folders follow from paths.json, the executable's folder and
 * the per-application data folder, and how files from legacy folders are copied to the folder in
 * force. Choices go in through commands or as hand-written paths.json contents and are read back
 * through get_data_paths. Several tests change the fixture's locations between commands, so an
 * answer has to reflect the state at the time of the call. Migration is run directly on the
 * context, after any folder has been chosen, because that choice decides its target.
 */
#include <sys/stat.h>

#include "command_fixture.hpp"
#include "commands/paths.hpp"

namespace qorv::testing {
namespace {

using PathsTest = CommandTest;

// Folders are compared as text, so "/d " and "/d" count as different answers.
Json data_paths(const fs::path& db, const fs::path& backup) {
  return {{"db_dir", db.string()}, {"backup_dir", backup.string()}};
}

TEST_F(PathsTest, WithoutPathsJsonTheDefaultsAreBesideTheExecutable) {
  EXPECT_EQ(ok("paths_configured"), false);
  EXPECT_EQ(ok("get_data_paths"), data_paths(exe_dir / "data", exe_dir / "data" / "backups"));
  EXPECT_EQ(ok("get_data_path"), (exe_dir / "data").string());
}

TEST_F(PathsTest, AcceptDefaultPathsWritesTwoNullsInTheExactForm) {
  EXPECT_EQ(ok("accept_default_paths"), nullptr);
  // The folders are the same as before. What counts as configured is that paths.json exists, even
  // with two nulls in it.
  EXPECT_EQ(ok("paths_configured"), true);
  EXPECT_EQ(get(exe_dir / "paths.json"), "{\n  \"db_dir\": null,\n  \"backup_dir\": null\n}");
  EXPECT_EQ(ok("get_data_paths"), data_paths(exe_dir / "data", exe_dir / "data" / "backups"));
}

TEST_F(PathsTest, SetDataPathsStoresTextsAsReceivedAndEmptyAsNull) {
  // The blank and the quotes check both directions: escaped inside the JSON file, unchanged in the
  // answer.
  const std::string db = (root / "my db \"x\"").string();
  EXPECT_EQ(ok("set_data_paths", {{"dbDir", db}, {"backupDir", ""}}), nullptr);
  EXPECT_EQ(get(exe_dir / "paths.json"),
            "{\n  \"db_dir\": \"" + root.string() + "/my db \\\"x\\\"\",\n  \"backup_dir\": null\n}");
  // The default backup folder stays beside the application, not inside the chosen one.
  EXPECT_EQ(ok("get_data_paths"), data_paths(db, exe_dir / "data" / "backups"));
  // Choosing a folder only records it. Nothing is created on disk at this point.
  EXPECT_FALSE(fs::exists(db));

  // The trailing blank is part of the folder's name and must not be trimmed.
  ok("set_data_paths", {{"dbDir", "/d "}, {"backupDir", "/b"}});
  EXPECT_EQ(ok("get_data_paths"), data_paths("/d ", "/b"));
  ok("set_data_paths", {{"dbDir", ""}, {"backupDir", ""}});
  EXPECT_EQ(ok("get_data_paths"), data_paths(exe_dir / "data", exe_dir / "data" / "backups"));
}

TEST_F(PathsTest, FoldersThatAreNotAbsoluteAreRefusedAndNothingIsWritten) {
  ok("set_data_paths", {{"dbDir", "/kept"}, {"backupDir", ""}});
  const std::string before = get(exe_dir / "paths.json");
  // "~" is not expanded, so it counts as relative, and " /x" does too because it starts with a
  // blank rather than a slash.
  for (const std::string relative : {"data", " rel/dir ", "./x", "~", "~/backups", " /x"}) {
    for (const auto& args :
         {Json{{"dbDir", relative}, {"backupDir", "/b"}}, Json{{"dbDir", "/d"}, {"backupDir", relative}}}) {
      // Each text is tried in both positions next to a valid folder, so one bad folder refuses the
      // whole call. The message repeats the text untrimmed.
      EXPECT_EQ(err("set_data_paths", args), "The folder must be an absolute path: " + relative);
    }
  }
  EXPECT_EQ(get(exe_dir / "paths.json"), before);
}

TEST_F(PathsTest, PathsJsonContentsThatMeanDefaults) {
  const auto defaults = data_paths(exe_dir / "data", exe_dir / "data" / "backups");
  // The file is taken whole or not at all: a wrong type, a duplicate key, invalid UTF-8 or text
  // after the document also discards a valid folder next to it. Unknown keys and surrounding white
  // space do no harm.
  const std::vector<std::pair<std::string, Json>> cases = {
      {R"({"db_dir": "", "backup_dir": ""})", defaults},
      {R"({})", defaults},
      {R"({"db_dir": "/d", "unknown": 5})", data_paths("/d", exe_dir / "data" / "backups")},
      {R"({"backup_dir": "/b", "db_dir": null})", data_paths(exe_dir / "data", "/b")},
      {"not json", defaults},
      {"", defaults},
      {R"({"db_dir": "/d", "db_dir": "/e"})", defaults},
      {R"({"db_dir": "/d", "backup_dir": null} x)", defaults},
      {R"({"db_dir": "/d"} {})", defaults},
      {R"({"db_dir": 5})", defaults},
      {R"({"db_dir": "/d", "backup_dir": ["/b"]})", defaults},
      {R"(["/d"])", defaults},
      {"{\"db_dir\": \"/d\xff\"}", defaults},
      {"  {\"db_dir\": \"/d\"}\n\n", data_paths("/d", exe_dir / "data" / "backups")},
      // Duplicates inside a nested unknown value are still duplicates of the document.
      {R"({"db_dir": "/d", "x": {"a": 1, "a": 2}})", defaults},
      {R"({"db_dir": "/d", "x": [{"a": 1}, {"a": 2}]})", data_paths("/d", exe_dir / "data" / "backups")},
  };
  for (const auto& [content, expected] : cases) {
    put(exe_dir / "paths.json", content);
    // Contents play no part in this answer: even an empty or broken file counts as configured.
    EXPECT_EQ(ok("paths_configured"), true) << content;
    EXPECT_EQ(ok("get_data_paths"), expected) << content;
  }
  // Larger than any configuration: not read through, the defaults apply.
  put(exe_dir / "paths.json", R"({"db_dir": "/d", "pad": ")" + std::string(2 << 20, 'x') + "\"}");
  EXPECT_EQ(ok("get_data_paths"), defaults);
  // A FIFO or a device in its place never blocks the reader.
  fs::remove(exe_dir / "paths.json");
  ASSERT_EQ(::mkfifo((exe_dir / "paths.json").c_str(), 0600), 0);
  EXPECT_EQ(ok("get_data_paths"), defaults);
  fs::remove(exe_dir / "paths.json");
  // This device never reaches an end of file, so reading until the end would not finish. The link
  // also shows that the target's type matters, not the name's.
  fs::create_symlink("/dev/zero", exe_dir / "paths.json");
  EXPECT_EQ(ok("get_data_paths"), defaults);
}

TEST_F(PathsTest, FolderPathsAreAnsweredAsLossyText) {
  ok("set_data_paths", {{"dbDir", "/tmp/\xc3\xa9t\xc3\xa9"}, {"backupDir", ""}});
  EXPECT_EQ(ok("get_data_path"), "/tmp/\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(get(exe_dir / "paths.json"), "{\n  \"db_dir\": \"/tmp/\xc3\xa9t\xc3\xa9\",\n  \"backup_dir\": null\n}");
  // The byte 0xff is not valid UTF-8, so the answer carries U+FFFD (ef bf bd) in its place. JSON
  // text could not hold the raw byte.
  exe_path = fs::path("/opt/q\xff/qorv-entry");
  EXPECT_EQ(ok("get_data_path"), "/opt/q\xef\xbf\xbd/data");
}

TEST_F(PathsTest, FailedWriteOfPathsJsonKeepsTheOldFile) {
  ok("set_data_paths", {{"dbDir", "/old"}, {"backupDir", ""}});
  const std::string before = get(exe_dir / "paths.json");
  // paths.json is looked for beside the executable, so moving the executable to a missing folder
  // makes the write fail.
  exe_path = root / "missing" / "qorv-entry";  // its folder does not exist
  EXPECT_EQ(err("accept_default_paths"), "No such file or directory (os error 2)");
  exe_path = exe_dir / "qorv-entry";
  EXPECT_EQ(get(exe_dir / "paths.json"), before);
  // No temporary file stays beside paths.json, and setting the folders did not create a data
  // folder.
  EXPECT_EQ(names_in(exe_dir), std::vector<std::string>{"paths.json"});
}

TEST_F(PathsTest, WithoutExecutableLocationNothingIsConfiguredAndWritesFail) {
  exe_path.reset();
  EXPECT_EQ(ok("paths_configured"), false);
  EXPECT_EQ(err("accept_default_paths"), "Cannot resolve executable path");
  EXPECT_EQ(err("set_data_paths", {{"dbDir", "/d"}, {"backupDir", ""}}), "Cannot resolve executable path");
  // The default data folder falls back to the per-application data folder.
  EXPECT_EQ(ok("get_data_paths"), data_paths(app_data, app_data / "backups"));

  // Now neither location is known. Commands that need a folder must all fail with the same text,
  // while paths_configured still answers false.
  ctx.app_data_dir = [] { return std::optional<fs::path>(); };
  const std::string folder_error = err("get_data_path");
  EXPECT_NE(folder_error.find("Cannot resolve"), std::string::npos);
  for (const char* command : {"get_data_paths", "load_db", "list_backup_files", "get_machine_id"}) {
    EXPECT_EQ(err(command), folder_error) << command;
  }
  EXPECT_EQ(err("save_db", {{"data", "x"}}), folder_error);
  EXPECT_EQ(ok("paths_configured"), false);
}

TEST_F(PathsTest, UnwritableExecutableFolderKeepsEverythingInTheAppDataFolder) {
  exe_dir_writable = false;
  EXPECT_EQ(ok("paths_configured"), false);
  EXPECT_EQ(ok("get_data_paths"), data_paths(app_data, app_data / "backups"));
  EXPECT_EQ(ok("accept_default_paths"), nullptr);
  EXPECT_EQ(ok("paths_configured"), true);
  // The settings move together with the data, so they are found again without writing beside the
  // executable.
  EXPECT_EQ(get(app_data / "paths.json"), "{\n  \"db_dir\": null,\n  \"backup_dir\": null\n}");
  ok("save_db", {{"data", "db"}});
  EXPECT_EQ(get(app_data / "gatewise-data.enc"), "db");
  EXPECT_EQ(names_in(exe_dir), std::vector<std::string>{});

  // Without a per-application data folder the executable's folder is still the answer.
  ctx.app_data_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(ok("get_data_path"), (exe_dir / "data").string());
}

TEST_F(PathsTest, PickFolderAnswersTheChoiceOrNull) {
  // The answers are used up in order: first a chosen folder, then a cancelled dialog.
  dialogs.answers = {root / "chosen", std::nullopt};
  EXPECT_EQ(ok("pick_folder"), (root / "chosen").string());
  EXPECT_EQ(ok("pick_folder"), nullptr);
  EXPECT_EQ(dialogs.pick_calls, 2);
  // Without any dialogs the answer is the same null as after a cancel, not an error.
  ctx.dialogs = nullptr;
  EXPECT_EQ(ok("pick_folder"), nullptr);
}

// Migration: legacy folders are the per-application data folder and Documents/Gatewise.
class MigrationTest : public CommandTest {
 protected:
  // The default database folder. The fixture does not create it, and tests that choose another
  // folder do not use it.
  fs::path target() { return exe_dir / "data"; }
};

TEST_F(MigrationTest, CopiesOnceAndNeverOverwrites) {
  put(app_data / "gatewise-data.enc", "legacy db");
  put(app_data / ".device-id", "legacy-id");
  // The database has to be copied first: that creates the folder, and the device id is copied only
  // into a folder that exists.
  migrate_if_needed(ctx);
  EXPECT_EQ(get(target() / "gatewise-data.enc"), "legacy db");
  EXPECT_EQ(get(target() / ".device-id"), "legacy-id");
  EXPECT_EQ(get(app_data / "gatewise-data.enc"), "legacy db");  // copied, not moved
  EXPECT_EQ(names_in(target()), (std::vector<std::string>{".device-id", "gatewise-data.enc"}));

  ok("save_db", {{"data", "current"}});
  // The legacy file now differs from the current one. The existing database must win, or each
  // start could bring back old data.
  put(app_data / "gatewise-data.enc", "newer legacy db");
  migrate_if_needed(ctx);
  EXPECT_EQ(ok("load_db"), "current");
}

TEST_F(MigrationTest, AppDataFolderWinsOverDocuments) {
  put(docs / "Gatewise" / "gatewise-data.enc", "from documents");
  put(docs / "Gatewise" / ".device-id", "docs-id");
  put(app_data / "gatewise-data.enc", "from app data");
  migrate_if_needed(ctx);
  // The choice is made for each file by itself: the database exists in both places and comes from
  // the first, while the device id is found only in Documents.
  EXPECT_EQ(get(target() / "gatewise-data.enc"), "from app data");
  EXPECT_EQ(get(target() / ".device-id"), "docs-id");
}

TEST_F(MigrationTest, OnlyRegularFilesAreCopied) {
  fs::create_directories(app_data);
  fs::create_symlink("/dev/zero", app_data / "gatewise-data.enc");  // would fill the disk
  ASSERT_EQ(::mkfifo((app_data / ".device-id").c_str(), 0600), 0);  // would block for good
  // The folder must exist beforehand, or the FIFO would be passed over for lack of a target folder
  // and not for its type.
  fs::create_directories(target());
  migrate_if_needed(ctx);
  EXPECT_EQ(names_in(target()), std::vector<std::string>{});
}

TEST_F(MigrationTest, DeviceIdIsCopiedOnlyIntoAnExistingFolder) {
  put(app_data / ".device-id", "legacy-id");
  migrate_if_needed(ctx);
  // A lone device id must not bring the data folder into being.
  EXPECT_FALSE(fs::exists(target()));
}

TEST_F(MigrationTest, SameFolderIsSkippedWhateverTheSpelling) {
  put(app_data / "gatewise-data.enc", "legacy db");
  // A trailing slash, a double slash and "/." all name the same folder, so comparing the paths as
  // plain text would miss the match.
  try_migrate_from(app_data, fs::path(app_data.string() + "/"));
  try_migrate_from(fs::path(app_data.string() + "//"), app_data / ".");
  EXPECT_EQ(names_in(app_data), std::vector<std::string>{"gatewise-data.enc"});

  // Reaches the same situation through the settings: the chosen folder is itself a legacy folder,
  // so source and target coincide.
  ok("set_data_paths", {{"dbDir", app_data.string() + "/"}, {"backupDir", ""}});
  migrate_if_needed(ctx);
  EXPECT_EQ(names_in(app_data), (std::vector<std::string>{"gatewise-data.enc"}));
}

TEST_F(MigrationTest, FollowsTheChosenDatabaseFolderAndSurvivesFailures) {
  ok("set_data_paths", {{"dbDir", (root / "custom" / "deep").string()}, {"backupDir", ""}});
  put(app_data / "gatewise-data.enc", "legacy db");
  put(app_data / ".device-id", "legacy-id");
  migrate_if_needed(ctx);
  // Both missing levels, "custom" and "deep", were created on the way.
  EXPECT_EQ(get(root / "custom" / "deep" / "gatewise-data.enc"), "legacy db");
  EXPECT_EQ(get(root / "custom" / "deep" / ".device-id"), "legacy-id");

  // A target that cannot be a folder: nothing is created, and nothing throws.
  put(root / "blocker", "file");
  // The parent is a regular file, so creating the folder must fail. The call still has to return
  // normally and leave that file as it was.
  ok("set_data_paths", {{"dbDir", (root / "blocker" / "x").string()}, {"backupDir", ""}});
  migrate_if_needed(ctx);
  EXPECT_EQ(get(root / "blocker"), "file");
}

}  // namespace
}  // namespace qorv::testing
