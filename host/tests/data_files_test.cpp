/*
 * Tests the database and backup commands on real files: what they answer, what they leave on disk
 * and which system error text comes back. Cases go through dispatch by way of ok and err, then
 * look at the folders directly with get and names_in. Files live in exe_dir/data, with backups
 * below it, until set_data_paths names other folders. The last cases force writes to fail under a
 * file size limit, and use file locks and a forked writer to show when a leftover temporary may be
 * removed.
 */
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "command_fixture.hpp"
#include "commands/data_files.hpp"

namespace qorv::testing {
namespace {

using DataFilesTest = CommandTest;

// Json reads a list of pairs that each start with a string as an object, so this gives two fields
// and not nested arrays.
Json backup(const std::string& name, const std::string& data = "x") { return {{"filename", name}, {"data", data}}; }
Json named(const std::string& name) { return {{"filename", name}}; }

TEST_F(DataFilesTest, DatabaseRoundTripKeepsTextExactly) {
  // null means that there is no file and "" that the file is empty; a caller can tell the two
  // apart.
  EXPECT_EQ(ok("load_db"), nullptr);
  EXPECT_EQ(ok("save_db", {{"data", ""}}), nullptr);
  EXPECT_EQ(ok("load_db"), "");
  // Blanks at both ends, newlines and multi-byte characters would expose any trimming or
  // conversion on the way.
  const std::string text = " U2FsdGVk\n\xe2\x82\xb9 r\xc3\xa9sum\xc3\xa9 \n";
  ok("save_db", {{"data", text}});
  EXPECT_EQ(ok("load_db"), text);
  EXPECT_EQ(get(exe_dir / "data" / "gatewise-data.enc"), text);
  // No temporary may stay beside the database after a save.
  EXPECT_EQ(names_in(exe_dir / "data"), std::vector<std::string>{"gatewise-data.enc"});
}

TEST_F(DataFilesTest, DatabaseFolderIsCreatedWithParentsAndFollowsPathsJson) {
  const fs::path custom = root / "a" / "b" / "c";
  ok("set_data_paths", {{"dbDir", custom.string()}, {"backupDir", ""}});
  ok("save_db", {{"data", "new"}});
  EXPECT_EQ(get(custom / "gatewise-data.enc"), "new");
  ok("accept_default_paths");
  EXPECT_EQ(ok("load_db"), nullptr);  // the old folder's file stays where it is
}

TEST_F(DataFilesTest, ReplacingTheDatabaseKeepsItsPermissions) {
  ok("save_db", {{"data", "one"}});
  const fs::path file = exe_dir / "data" / "gatewise-data.enc";
  // Owner-only access differs from what a new file gets under the usual umask, so a save that
  // swaps in a new file has to carry the old mode over.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ok("save_db", {{"data", "two"}});
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataFilesTest, FolderWithANulCharacterIsRefusedNotCutShort) {
  // As a C string this path would end at the NUL and name root/cut, a different folder.
  const std::string folder = (root / "cut").string() + std::string(1, '\0') + "rest";
  // Storing the folder succeeds; the refusal comes from each command that uses it.
  ok("set_data_paths", {{"dbDir", folder}, {"backupDir", folder}});
  EXPECT_EQ(err("save_db", {{"data", "x"}}), "Invalid argument (os error 22)");
  EXPECT_EQ(err("save_backup_file", backup("b.bak")), "Invalid argument (os error 22)");
  EXPECT_EQ(err("load_db"), "Invalid argument (os error 22)");
  EXPECT_EQ(err("list_backup_files"), "Invalid argument (os error 22)");
  EXPECT_EQ(err("delete_backup_file", named("b.bak")), "Invalid argument (os error 22)");
  EXPECT_FALSE(fs::exists(root / "cut"));
}

TEST_F(DataFilesTest, ReadFailuresAnswerTheirTexts) {
  // The bytes ff and fe occur nowhere in valid UTF-8.
  put(exe_dir / "data" / "gatewise-data.enc", "ok\xff\xfe");
  EXPECT_EQ(err("load_db"), "stream did not contain valid UTF-8");
  // c3 opens a two-byte sequence that the file does not finish.
  put(exe_dir / "data" / "backups" / "bad.bak", "\xc3");
  EXPECT_EQ(err("load_backup_file", named("bad.bak")), "stream did not contain valid UTF-8");
  fs::create_directories(exe_dir / "data" / "backups" / "dir.bak");
  EXPECT_EQ(err("load_backup_file", named("dir.bak")), "Is a directory (os error 21)");
}

// Only "no such file" reads as nothing: anything else that stops a read or a delete is an error,
// or the interface would believe there is no mirror, or that a backup was deleted.
TEST_F(DataFilesTest, EveryFailureButAMissingFileIsReported) {
  put(root / "plain-file", "x");
  // One component of 5,000 bytes is over the Linux limits for a name (255) and for a whole path
  // (4096).
  const std::string too_long = "/" + std::string(5000, 'a');
  const std::vector<std::pair<fs::path, std::string>> folders = {
      {root / "plain-file", "Not a directory (os error 20)"},
      {too_long, "File name too long (os error 36)"},
  };
  for (const auto& [folder, text] : folders) {
    ok("set_data_paths", {{"dbDir", folder.string()}, {"backupDir", folder.string()}});
    EXPECT_EQ(err("load_db"), text) << folder;
    EXPECT_EQ(err("load_backup_file", named("b.bak")), text) << folder;
    EXPECT_EQ(err("delete_backup_file", named("b.bak")), text) << folder;
    EXPECT_EQ(err("list_backup_files"), text) << folder;
  }
  // A missing folder counts like a missing file: null from load and delete, an empty list from the
  // listing.
  ok("set_data_paths", {{"dbDir", (root / "none").string()}, {"backupDir", (root / "none").string()}});
  EXPECT_EQ(ok("load_db"), nullptr);
  EXPECT_EQ(ok("load_backup_file", named("b.bak")), nullptr);
  EXPECT_EQ(ok("delete_backup_file", named("b.bak")), nullptr);
  EXPECT_EQ(ok("list_backup_files"), Json::array());
}

// A FIFO would block the reader forever and /dev/zero never ends.
TEST_F(DataFilesTest, OnlyRegularFilesAreRead) {
  const fs::path data = exe_dir / "data", backups = data / "backups";
  fs::create_directories(backups);
  ASSERT_EQ(::mkfifo((data / "gatewise-data.enc").c_str(), 0600), 0);
  // What counts is the file a link leads to: zero.bak ends at a device and is refused, while
  // link.bak below ends at a regular file and reads.
  fs::create_symlink("/dev/zero", backups / "zero.bak");
  ASSERT_EQ(::mkfifo((backups / "fifo.bak").c_str(), 0600), 0);
  EXPECT_EQ(err("load_db"), "Not a regular file");
  EXPECT_EQ(err("load_backup_file", named("zero.bak")), "Not a regular file");
  EXPECT_EQ(err("load_backup_file", named("fifo.bak")), "Not a regular file");
  // A link to a regular file still reads.
  put(root / "elsewhere.bak", "linked");
  fs::create_symlink(root / "elsewhere.bak", backups / "link.bak");
  EXPECT_EQ(ok("load_backup_file", named("link.bak")), "linked");
}

TEST_F(DataFilesTest, BackupNameRule) {
  // The length limit counts bytes: 124 letters and ".bak" make 128 and pass, one letter more makes
  // 129 and fails. The name with a NUL is given its length of 7, or the string would stop after
  // the "a".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"backup_1700000000000.bak", true},
      {".bak", true},
      {std::string(124, 'a') + ".bak", true},  // 128 bytes
      {"\xc3\xa9.bak", true},
      {"", false},
      {std::string(125, 'a') + ".bak", false},  // 129 bytes
      {"../x.bak", false},
      {"a/b.bak", false},
      {"a\\b.bak", false},
      {std::string("a\0b.bak", 7), false},
      {"a..b.bak", false},
      {"C:x.bak", false},
      {"x.BAK", false},
      {"x.bak.txt", false},
      {"bak", false},
  };
  for (const auto& [name, accepted] : cases) {
    EXPECT_EQ(validate_backup_filename(name), accepted) << name;
    if (accepted) continue;
    // Refused before any folder is worked out or any file touched.
    for (const char* command : {"load_backup_file", "delete_backup_file"}) {
      EXPECT_EQ(err(command, named(name)), "invalid backup filename") << command << " " << name;
    }
    EXPECT_EQ(err("save_backup_file", backup(name)), "invalid backup filename") << name;
  }
  // exe_dir is still empty, so no refused name led to a data folder being created.
  EXPECT_EQ(names_in(exe_dir), std::vector<std::string>{});
}

TEST_F(DataFilesTest, BackupFilesRoundTripIntoANewFolderWithParents) {
  const fs::path folder = root / "x" / "y" / "backups";
  ok("set_data_paths", {{"dbDir", ""}, {"backupDir", folder.string()}});
  // Loading comes before the first save, when the folder does not exist yet.
  EXPECT_EQ(ok("load_backup_file", named("backup_1.bak")), nullptr);
  EXPECT_EQ(ok("save_backup_file", backup("backup_1.bak", "first")), nullptr);
  EXPECT_EQ(ok("save_backup_file", backup("backup_1.bak", "second")), nullptr);
  EXPECT_EQ(ok("load_backup_file", named("backup_1.bak")), "second");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"backup_1.bak"});
  EXPECT_EQ(ok("delete_backup_file", named("backup_1.bak")), nullptr);
  // The second delete finds nothing and still succeeds, so a delete can be repeated.
  EXPECT_EQ(ok("delete_backup_file", named("backup_1.bak")), nullptr);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

TEST_F(DataFilesTest, ListingKeepsBakNamesInDescendingByteOrder) {
  const fs::path folder = exe_dir / "data" / "backups";
  // Names compare byte by byte, not as numbers: backup_9 comes before backup_10 because 9 is above
  // 1. Timestamps with the same number of digits therefore list newest first, as with
  // 1700000001000 before 1700000000999.
  for (const char* name : {"backup_1700000000999.bak", "backup_1700000001000.bak", "backup_9.bak", "backup_10.bak",
                           "notes.txt", "x.BAK", ".bak", "ab.bak", "ab.bakx", "bak", "\xff.bak", "a\xc3.bak"}) {
    put(folder / name, "x");
  }
  fs::create_directories(folder / "old.bak");
  // Names that are not UTF-8 could never be named back, so they are not listed.
  EXPECT_EQ(ok("list_backup_files"), Json::array({"old.bak", "backup_9.bak", "backup_1700000001000.bak",
                                                  "backup_1700000000999.bak", "backup_10.bak", "ab.bak", ".bak"}));
  // Listed, but not a file: deleting it answers the system error text.
  EXPECT_EQ(err("delete_backup_file", named("old.bak")), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(folder / "old.bak"));
}

TEST_F(DataFilesTest, PrefixSortsAfterTheLongerName) {
  const fs::path folder = exe_dir / "data" / "backups";
  // a.bak is the beginning of a.bak.bak and so the smaller of the two, which puts it last in
  // descending order.
  for (const char* name : {"a.bak", "a.bak.bak", "b.bak"}) put(folder / name, "");
  EXPECT_EQ(ok("list_backup_files"), Json::array({"b.bak", "a.bak.bak", "a.bak"}));
}

TEST_F(DataFilesTest, BackupFolderPathThatIsAFile) {
  put(root / "plain-file", "x");
  ok("set_data_paths", {{"dbDir", ""}, {"backupDir", (root / "plain-file").string()}});
  EXPECT_EQ(err("list_backup_files"), "Not a directory (os error 20)");
  // Here the file sits exactly where the folder should be made, hence "File exists"; one level
  // deeper it is in the way as a parent, hence "Not a directory".
  EXPECT_EQ(err("save_backup_file", backup("b.bak")), "File exists (os error 17)");
  ok("set_data_paths", {{"dbDir", ""}, {"backupDir", (root / "plain-file" / "sub").string()}});
  EXPECT_EQ(err("save_backup_file", backup("b.bak")), "Not a directory (os error 20)");
  EXPECT_EQ(err("load_backup_file", named("b.bak")), "Not a directory (os error 20)");
  EXPECT_EQ(get(root / "plain-file"), "x");
}

TEST_F(DataFilesTest, SavingOverAFolderFailsAndLeavesNoTemporary) {
  const fs::path folder = exe_dir / "data" / "backups";
  fs::create_directories(folder / "old.bak");
  EXPECT_EQ(err("save_backup_file", backup("old.bak")), "Is a directory (os error 21)");
  // Whatever the failed save had written beside the folder must be gone again.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"old.bak"});
}

// A write that fails half-way (file size limit) must leave the previous file whole.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ ends the process by default. With the signal ignored, a write over the limit fails
    // with EFBIG, which a command can report.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit drops; the hard one stays, so the destructor can raise the limit again
    // without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    (void)::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST_F(DataFilesTest, FailedWritesKeepThePreviousContent) {
  const std::string old_db(100, 'o'), old_backup(100, 'b');
  ok("save_db", {{"data", old_db}});
  ok("save_backup_file", backup("backup_1.bak", old_backup));
  // Gives paths.json a content that the failed write below could damage.
  ok("accept_default_paths");
  const std::string old_paths = get(exe_dir / "paths.json");
  const std::string big(4096, 'n');
  {
    // The limit covers every file this process writes, so the scope ends right after the three
    // commands. The old contents of 100 bytes fit under 1,000, the new 4,096 do not, and the
    // failure comes with part of the data written.
    FileSizeLimit limit(1000);
    EXPECT_EQ(err("save_db", {{"data", big}}), "File too large (os error 27)");
    EXPECT_EQ(err("save_backup_file", backup("backup_1.bak", big)), "File too large (os error 27)");
    // paths.json itself outgrows the limit here, as it has to hold a folder name of 4,097
    // characters.
    EXPECT_EQ(err("set_data_paths", {{"dbDir", "/" + big}, {"backupDir", ""}}), "File too large (os error 27)");
  }
  EXPECT_EQ(ok("load_db"), old_db);
  EXPECT_EQ(ok("load_backup_file", named("backup_1.bak")), old_backup);
  EXPECT_EQ(get(exe_dir / "paths.json"), old_paths);
  // The three listings show that none of the failed writes left a temporary behind.
  EXPECT_EQ(names_in(exe_dir / "data"), (std::vector<std::string>{"backups", "gatewise-data.enc"}));
  EXPECT_EQ(names_in(exe_dir / "data" / "backups"), std::vector<std::string>{"backup_1.bak"});
  EXPECT_EQ(names_in(exe_dir), (std::vector<std::string>{"data", "paths.json"}));
}

// Temporaries of killed backup writes are removed before the next backup is written; nothing else is.
TEST_F(DataFilesTest, NextBackupRemovesOnlyLeftoversOfKilledWrites) {
  const fs::path folder = exe_dir / "data" / "backups";
  // A leftover's name is a dot, a valid backup name, two numbers and ".tmp": .other.bak.1.22.tmp
  // belongs to other.bak. The near misses below break that pattern, for instance with one number
  // only, a letter in place of a number, another extension, ".." in the name or no leading dot.
  const std::vector<std::string> leftovers = {".backup_1700000000000.bak.4242.0.tmp", ".other.bak.1.22.tmp"};
  const std::vector<std::string> kept_files = {
      "backup_1700000000000.bak", ".notes.tmp",
      ".backup_1.bak.tmp",        ".backup_1.bak.12.tmp",
      ".backup_1.bak.x.1.tmp",    ".backup_1.bak.1.2.tmp.old",
      ".report.xlsx.1.2.tmp",     "backup_1.bak.1.2.tmp",
      ".a..b.bak.1.2.tmp",        ".bak.1.2.tmp",
  };
  for (const auto& name : leftovers) put(folder / name, "half a backup");
  for (const auto& name : kept_files) put(folder / name, "keep");
  put(root / "outside", "not mine");
  // From here on the names fit the pattern but the entries are no regular files: two links, one of
  // them dangling, a folder and a FIFO. They stay, and so does the file behind the link.
  fs::create_symlink(root / "outside", folder / ".backup_2.bak.1.2.tmp");
  fs::create_symlink(root / "missing", folder / ".backup_3.bak.1.2.tmp");
  fs::create_directories(folder / ".backup_4.bak.1.2.tmp");
  // A cleanup that opened this FIFO with a plain blocking open would wait for a writer that never
  // comes.
  ASSERT_EQ(::mkfifo((folder / ".backup_5.bak.1.2.tmp").c_str(), 0600), 0);
  // Being written by a live writer: it holds the lock.
  put(folder / ".backup_6.bak.1.2.tmp", "in progress");
  // An flock lock belongs to the open file description, so it also stands against another open of
  // the same file within this process.
  const int held = ::open((folder / ".backup_6.bak.1.2.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // The save does the cleanup, and its own new backup joins the files expected below.
  ok("save_backup_file", backup("backup_1700000000001.bak", "new"));
  ::close(held);
  std::vector<std::string> expected = kept_files;
  for (const char* name : {".backup_2.bak.1.2.tmp", ".backup_3.bak.1.2.tmp", ".backup_4.bak.1.2.tmp",
                           ".backup_5.bak.1.2.tmp", ".backup_6.bak.1.2.tmp", "backup_1700000000001.bak"}) {
    expected.emplace_back(name);
  }
  // names_in answers sorted names, so the expected list has to be sorted too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder), expected);
  EXPECT_EQ(get(root / "outside"), "not mine");
  EXPECT_EQ(get(folder / ".backup_1.bak.tmp"), "keep");
}

// A real writer: its temporary survives a cleanup while the writer lives (here: stopped mid-write)
// and goes with the next one after the writer was killed.
TEST_F(DataFilesTest, AWritersTemporaryIsKeptUntilTheWriterIsGone) {
  const fs::path folder = exe_dir / "data" / "backups";
  fs::create_directories(folder);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 8 MiB keeps each write going long enough to be stopped in the middle.
    const Json big = backup("backup_1.bak", std::string(8 << 20, 'b'));
    // The child stays in this loop until a signal or _exit ends it. Returning would run the rest
    // of the test and TearDown a second time, on the folders it shares with the parent.
    for (;;) {
      if (!dispatch(ctx, "save_backup_file", big)) ::_exit(3);
    }
  }
  const auto temps = [&] {
    auto names = names_in(folder);
    // Drops the finished backup_1.bak and keeps the dot names of temporaries.
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("."); });
    return names;
  };
  // Stop the writer at an instant its temporary exists with data in it (an empty one may not be locked yet).
  std::vector<std::string> caught;
  for (int attempt = 0; attempt < 200 && caught.empty(); ++attempt) {
    // The wait after the signal returns once the child has really stopped, so the folder holds
    // still while it is examined.
    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ::waitpid(child, nullptr, WUNTRACED);
    caught = temps();
    // No temporary, or one without data, means the child was stopped at the wrong moment: it runs
    // on for 7 ms before the next of up to 200 tries.
    if (caught.size() != 1 || fs::file_size(folder / caught[0]) == 0) {
      caught.clear();
      ::kill(child, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  }
  ASSERT_EQ(caught.size(), 1u) << "never caught the writer mid-write";
  // A stopped process keeps its locks, so the cleanup has to pass over this file although nobody
  // is writing to it just now.
  discard_stale_backup_temps(folder);
  EXPECT_EQ(temps(), caught);

  ::kill(child, SIGKILL);
  // Once the child has been waited for, its descriptors are closed and its lock is gone, so the
  // next cleanup cannot meet a lock that is still held.
  int status = 0;
  ::waitpid(child, &status, 0);
  // Death by signal, not exit status 3, shows that no save had failed in the child before.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // The kill released the lock but left the file; only the save that follows removes it.
  EXPECT_EQ(temps(), caught);
  ok("save_backup_file", backup("backup_2.bak", "next"));
  EXPECT_EQ(temps(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qorv::testing
