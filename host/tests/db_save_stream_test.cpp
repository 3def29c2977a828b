/*
 * Drives the piecewise way of saving the database: begin gives out a handle, appends collect text
 * in a temporary file in the database folder, and a commit makes that text the database file while
 * an abort drops it. A save also ends when a piece is refused, and its handle is then unknown to
 * later commands. Results are judged by the answers, by the content of the database file and by
 * what else remains in its folder. Reading the file back in ranges is checked here too, because
 * long snapshots are read that way.
 */
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "command_fixture.hpp"
#include "commands/bridge_request.hpp"
#include "commands/db_save_stream.hpp"

namespace qorv::testing {
namespace {

// Open saves are held by ctx.db_saves, so a handle from begin() works across separate commands of
// one test until something ends that save.
class DbSaveStreamTest : public CommandTest {
 protected:
  // This is the default folder beside the executable. It does not follow a folder chosen with
  // set_data_paths, so db_file() and leftovers() stop matching the live database once a test sets
  // one.
  fs::path data_dir() const { return exe_dir / "data"; }
  fs::path db_file() const { return data_dir() / "gatewise-data.enc"; }

  // An answer without a handle turns into an empty string here, which the length check in the
  // first test would catch.
  std::string begin() { return ok("begin_db_save").value("handle", std::string()); }
  Json append(const std::string& handle, const std::string& data) {
    return ok("append_db_save", {{"handle", handle}, {"data", data}});
  }
  // The parameters are 64 bits wide so that offsets up to the largest unsigned value reach the
  // command unchanged.
  Json range(std::uint64_t offset, std::uint64_t length) {
    return ok("load_db_range", {{"offset", offset}, {"length", length}});
  }
  // Names in the database folder other than the database file itself.
  std::vector<std::string> leftovers() {
    // Temporary files of open saves show up here, so the size of the result tells how many saves
    // still have a file on disk.
    auto names = names_in(data_dir());
    std::erase(names, "gatewise-data.enc");
    return names;
  }
};

TEST_F(DbSaveStreamTest, PiecesBecomeTheDatabaseFileOnCommit) {
  ok("save_db", {{"data", "old"}});
  const std::string h = begin();
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(append(h, "U2Fsd"), nullptr);
  // An empty piece is accepted and adds nothing. The save stays open for the next one.
  EXPECT_EQ(append(h, ""), nullptr);
  EXPECT_EQ(append(h, "GVkX1+/="), nullptr);
  EXPECT_EQ(ok("load_db"), "old");  // nothing visible before the commit
  // A copied context (the bridge keeps one) shares the open saves.
  const CommandContext copy = ctx;
  EXPECT_EQ(dispatch(copy, "commit_db_save", {{"handle", h}}).value_or("failed"), nullptr);
  EXPECT_EQ(get(db_file()), "U2FsdGVkX1+/=");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  // The commit used up the handle, so a late piece cannot reach the finished file.
  EXPECT_EQ(err("append_db_save", {{"handle", h}, {"data", "x"}}), "unknown database save handle");
}

TEST_F(DbSaveStreamTest, ADatabaseWrittenInPiecesOpensWithOpenSsl) {
  // Cipher text made by OpenSSL itself with the build's database passphrase.
  std::string snapshot = "{\"qorv_transactions\":\"";
  // The three-byte character makes the plain text more than ASCII, and 20000 entries make the
  // cipher text longer than the pieces cut from it below.
  for (int i = 0; i < 20000; ++i) snapshot += "t" + std::to_string(i) + " \xe2\x82\xb9 ";
  snapshot += "\"}";
  put(root / "plain.json", snapshot);
  ::setenv("QORV_TEST_PASS", QORV_TEST_DB_PASSPHRASE, 1);
  // With -a and -A the cipher text is base64 on a single line, hence plain ASCII. Cutting it at
  // any byte, in pieces or in ranges, never splits a character.
  const std::string enc = "openssl enc -aes-256-cbc -md md5 -a -A -pass env:QORV_TEST_PASS";
  ASSERT_EQ(
      std::system((enc + " -e -in " + (root / "plain.json").string() + " -out " + (root / "cipher").string()).c_str()),
      0);
  const std::string cipher = get(root / "cipher");
  // The fixed pieces below add up to 165547 bytes. A shorter cipher text would leave nothing for
  // the last append, or make substr throw.
  ASSERT_GT(cipher.size(), 200000u);

  const std::string h = begin();
  std::size_t at = 0;
  // The uneven sizes put the cuts at 1, 8, 65544, 65547 and 165547, so the joins do not line up
  // with base64 groups of four or with one block size.
  for (std::size_t piece : {1, 7, 65536, 3, 100000}) {
    append(h, cipher.substr(at, piece));
    at += piece;
  }
  append(h, cipher.substr(at));
  ok("commit_db_save", {{"handle", h}});
  EXPECT_EQ(get(db_file()), cipher);
  ASSERT_EQ(std::system((enc + " -d -in " + db_file().string() + " -out " + (root / "opened").string()).c_str()), 0);
  EXPECT_EQ(get(root / "opened"), snapshot);

  // Read back in ranges, the way the interface reads a snapshot too long for one string.
  std::string back;
  // The offset moves on by the bytes received, not by the 65536 asked for, because the last range
  // is shorter. The read after it starts at the end of the file and gives empty data, which ends
  // the loop.
  for (std::uint64_t offset = 0;;) {
    const Json part = range(offset, 65536);
    EXPECT_EQ(part["size"], cipher.size());
    const std::string data = part["data"];
    if (data.empty()) break;
    back += data;
    offset += data.size();
  }
  EXPECT_EQ(back, cipher);
}

TEST_F(DbSaveStreamTest, AbortLeavesTheOldFileAndNoTemporary) {
  ok("save_db", {{"data", "old"}});
  const std::string h = begin();
  append(h, "new");
  // The temporary is there while the save is open. Without this check, finding no leftovers after
  // the abort would prove little.
  EXPECT_EQ(leftovers().size(), 1u);
  EXPECT_EQ(ok("abort_db_save", {{"handle", h}}), nullptr);
  EXPECT_EQ(get(db_file()), "old");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(DbSaveStreamTest, HandlesThatAreNotOpenAndWrongArguments) {
  const std::string committed = begin();
  // A save without a single piece can be committed too. What matters here is that its handle is
  // dead afterwards.
  ok("commit_db_save", {{"handle", committed}});
  const std::string aborted = begin();
  ok("abort_db_save", {{"handle", aborted}});
  const std::string live = begin();
  const std::string unknown = "unknown database save handle";
  // Arguments are checked before the handle is looked up: a dead handle with missing or null data
  // gives the complaint about data, not the one about the handle. The length 16777217 is one byte
  // over the largest range.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"append_db_save", {{"handle", committed}, {"data", "x"}}, unknown},
      {"commit_db_save", {{"handle", committed}}, unknown},
      {"abort_db_save", {{"handle", aborted}}, unknown},
      {"commit_db_save", {{"handle", ""}}, unknown},
      {"append_db_save", {{"handle", "../gatewise-data.enc"}, {"data", "x"}}, unknown},
      {"append_db_save", {{"handle", committed}}, "command append_db_save missing required key data"},
      {"append_db_save",
       {{"handle", 1}, {"data", "x"}},
       "invalid args `handle` for command `append_db_save`: invalid type: integer `1`, expected a string"},
      {"append_db_save",
       {{"handle", committed}, {"data", nullptr}},
       "invalid args `data` for command `append_db_save`: invalid type: null, expected a string"},
      // Refused appends that name no live save the way arguments name it: under "handle", as a string.
      {"append_db_save",
       {{"handle", Json::array({live})}, {"data", "x"}},
       "invalid args `handle` for command `append_db_save`: invalid type: array, expected a string"},
      {"append_db_save", Json::array({live, "x"}),
       "invalid args for command `append_db_save`: invalid type: array, expected an object"},
      {"append_db_save", {{"data", live}}, "command append_db_save missing required key handle"},
      {"commit_db_save", Json::array({live}),
       "invalid args for command `commit_db_save`: invalid type: array, expected an object"},
      {"load_db_range", {{"offset", 0}}, "command load_db_range missing required key length"},
      {"load_db_range",
       {{"offset", "0"}, {"length", 1}},
       "invalid args `offset` for command `load_db_range`: invalid type: string, expected a non-negative integer"},
      {"load_db_range",
       {{"offset", -1}, {"length", 1}},
       "invalid args `offset` for command `load_db_range`: invalid type: integer `-1`, expected a non-negative "
       "integer"},
      {"load_db_range",
       {{"offset", 0}, {"length", 1.5}},
       "invalid args `length` for command `load_db_range`: invalid type: floating point `1.5`, expected a non-negative "
       "integer"},
      {"load_db_range",
       {{"offset", 0}, {"length", 1e300}},
       "invalid args `length` for command `load_db_range`: invalid type: floating point `1e+300`, expected a "
       "non-negative integer"},
      {"load_db_range",
       {{"offset", 0}, {"length", 16777217}},
       "length of 16777217 bytes is over the limit of 16777216 bytes"},
  };
  for (const auto& [name, args, text] : cases) EXPECT_EQ(err(name, args), text) << name << " " << args.dump();
  // None of that touched the live save.
  append(live, "still here");
  ok("commit_db_save", {{"handle", live}});
  EXPECT_EQ(get(db_file()), "still here");
}

// The page's last save sends its pieces without waiting for answers and counts on a refused piece
// ending the save: otherwise the file would be committed with that piece missing.
TEST_F(DbSaveStreamTest, APieceRefusedForItsArgumentsEndsTheSave) {
  ok("save_db", {{"data", "old"}});
  // The handle is left out here because each case needs a fresh save. It is added in the loop, so
  // the data is the one thing wrong with each piece.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"no data", Json::object()},
      {"data null", {{"data", nullptr}}},
      {"data a number", {{"data", 7}}},
      {"data a boolean", {{"data", true}}},
      {"data a list", {{"data", Json::array({"PIECE-TWO"})}}},
      {"data an object", {{"data", {{"text", "PIECE-TWO"}}}}},
  };
  for (const auto& [what, args] : refused) {
    SCOPED_TRACE(what);
    const std::string h = begin();
    append(h, "PIECE-ONE|");
    Json piece = args;
    piece["handle"] = h;
    // The refusal has to be about the data. An unknown handle at this point would mean the save
    // had ended earlier and the case had tested nothing.
    EXPECT_NE(err("append_db_save", piece), "unknown database save handle");
    // A well-formed third piece must fail as well. If it were taken, a commit would store
    // "PIECE-ONE||PIECE-THREE" with the middle missing.
    EXPECT_EQ(err("append_db_save", {{"handle", h}, {"data", "|PIECE-THREE"}}), "unknown database save handle");
    EXPECT_EQ(err("commit_db_save", {{"handle", h}}), "unknown database save handle");
    EXPECT_EQ(get(db_file()), "old");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// A message the bridge refuses before any command runs still ends the save it names; one that
// names no live save leaves it alone.
TEST_F(DbSaveStreamTest, AMessageTheBridgeRefusesEndsTheSaveItNames) {
  ok("save_db", {{"data", "old"}});
  // The brackets balance, so this is well-formed JSON that is refused for its depth of 100000
  // alone.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The messages are put together as raw text because some are cut short or have text after the
  // end, which a Json value could not express. The "$" marks where the handle goes.
  const auto message = [](const std::string& name, const std::string& args) {
    return R"({"name":")" + name + R"(","args":)" + args + "}";
  };
  // The handle may stand before or after the part that cannot be parsed, and the command name may
  // come last, so neither can be relied on to come first.
  const std::vector<std::pair<std::string, std::string>> ending = {
      {"data nested too deeply", message("append_db_save", R"({"handle":"$","data":)" + deep + "}")},
      {"the handle after deep data", message("append_db_save", R"({"data":)" + deep + R"(,"handle":"$"})")},
      {"cut short", R"({"name":"append_db_save","args":{"handle":"$","data":"PIECE-TW)"},
      {"text after the request", message("append_db_save", R"({"handle":"$","data":"PIECE-TWO"})") + "]"},
      {"args before the name", R"({"args":{"handle":"$","data":)" + deep + R"(},"name":"append_db_save"})"},
  };
  // Replaces the first "$" only. A text without one would make replace throw, so each message must
  // contain it.
  const auto with_handle = [](std::string text, const std::string& h) { return text.replace(text.find('$'), 1, h); };
  for (const auto& [what, text] : ending) {
    SCOPED_TRACE(what);
    const std::string h = begin();
    append(h, "PIECE-ONE|");
    const std::string sent = with_handle(text, h);
    // Follows the bridge's order: the message fails to parse, and only then is the raw text handed
    // to refuse_bridge_request to find the save it names.
    ASSERT_FALSE(parse_bridge_request(sent));
    refuse_bridge_request(ctx, sent);
    EXPECT_EQ(err("append_db_save", {{"handle", h}, {"data", "|PIECE-THREE"}}), "unknown database save handle");
    EXPECT_EQ(err("commit_db_save", {{"handle", h}}), "unknown database save handle");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
  // Near misses of the ending form: the wrong command, a handle with an extra "0" in front, or a
  // handle that is not directly under "args" of a named append.
  const std::vector<std::pair<std::string, std::string>> leaving = {
      {"another command", message("save_db", R"({"handle":"$","data":)" + deep + "}")},
      {"another handle", message("append_db_save", R"({"handle":"0$","data":)" + deep + "}")},
      {"the handle nested deeper", message("append_db_save", R"({"piece":{"handle":"$"},"data":)" + deep + "}")},
      {"args a list", message("append_db_save", R"(["$",)" + deep + "]")},
      {"no name", R"({"args":{"handle":"$","data":)" + deep + "}}"},
      {"not JSON", "append_db_save $"},
  };
  // One save goes through all these messages, so a single wrong ending would make the final append
  // or commit fail.
  const std::string live = begin();
  append(live, "PIECE-ONE|");
  for (const auto& [what, text] : leaving) {
    SCOPED_TRACE(what);
    const std::string sent = with_handle(text, live);
    ASSERT_FALSE(parse_bridge_request(sent));
    refuse_bridge_request(ctx, sent);
  }
  append(live, "|PIECE-THREE");
  ok("commit_db_save", {{"handle", live}});
  // Both good pieces are there and nothing from the refused messages got in between.
  EXPECT_EQ(get(db_file()), "PIECE-ONE||PIECE-THREE");
}

TEST_F(DbSaveStreamTest, SizeLimitsDiscardTheSave) {
  ok("save_db", {{"data", "old"}});
  const std::string h = begin();
  // A piece of exactly 16777216 bytes is accepted. One byte more is refused and ends the save,
  // including the piece already stored.
  EXPECT_EQ(append(h, std::string(db_save_piece_limit, 'A')), nullptr);
  EXPECT_EQ(err("append_db_save", {{"handle", h}, {"data", std::string(db_save_piece_limit + 1, 'A')}}),
            "database save piece of 16777217 bytes is over the limit of 16777216 bytes");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(err("commit_db_save", {{"handle", h}}), "unknown database save handle");

  // Lowers the total for this context so the check can be reached with a few bytes: 10 stored plus
  // 1 more gives the 11 in the message.
  ctx.db_saves->limits.total = 10;
  const std::string g = begin();
  append(g, "0123456789");  // exactly the limit
  EXPECT_EQ(err("append_db_save", {{"handle", g}, {"data", "x"}}),
            "database save would grow to 11 bytes, over the limit of 10 bytes");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(get(db_file()), "old");
  // This is 2 to the power of 32, one more than a 32-bit unsigned integer can hold, so the
  // constant needs a wider type.
  EXPECT_EQ(db_save_total_limit, 4294967296u);
}

TEST_F(DbSaveStreamTest, AtMostFourSavesAtOnce) {
  const std::vector<std::string> handles = {begin(), begin(), begin(), begin()};
  EXPECT_EQ(err("begin_db_save"), "too many database saves open (at most 4)");
  EXPECT_EQ(leftovers().size(), 4u);  // a later begin leaves the live saves alone
  // Ending any save frees its place, so the begin that was just refused now succeeds.
  ok("abort_db_save", {{"handle", handles[0]}});
  const std::string again = begin();
  // Starts at 1 because the first handle was aborted. Each save gets its own index as text, so the
  // "2" found after the commit shows that open saves do not mix.
  for (std::size_t i = 1; i < handles.size(); ++i) append(handles[i], std::to_string(i));
  ok("commit_db_save", {{"handle", handles[2]}});
  EXPECT_EQ(get(db_file()), "2");
}

// Writes past the file size limit fail as a full disk does.
struct WriteLimit {
  rlimit saved{};
  sighandler_t old_handler;
  // Lowers the file size limit for the whole process until the object goes out of scope, so it
  // belongs in a narrow block.
  explicit WriteLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // command can report.
    old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~WriteLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    (void)::signal(SIGXFSZ, old_handler);
  }
};

TEST_F(DbSaveStreamTest, ARefusedWriteIsAnErrorAndKeepsTheOldFile) {
  ok("save_db", {{"data", "old"}});
  const std::string h = begin();
  {
    // The first 900 bytes fit under the limit of 1000. The next 200 would reach 1100, so that
    // append fails partway.
    WriteLimit limit(1000);
    append(h, std::string(900, 'a'));
    EXPECT_EQ(err("append_db_save", {{"handle", h}, {"data", std::string(200, 'b')}}), "File too large (os error 27)");
  }
  EXPECT_EQ(err("commit_db_save", {{"handle", h}}), "unknown database save handle");
  EXPECT_EQ(get(db_file()), "old");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(DbSaveStreamTest, AWriterKilledMidwayLeavesTheOldFileWhole) {
  const std::string old(50000, 'o');
  ok("save_db", {{"data", old}});
  // The fork comes before begin, so the temporary is opened by the child alone and its death
  // closes the last descriptor to it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer: appends for as long as it lives.
    auto h = dispatch(ctx, "begin_db_save", Json::object());
    // _exit ends the child without running the test program's exit handlers a second time. The
    // codes 2 and 3 tell a failed begin from a failed append in the status printed below.
    if (!h) ::_exit(2);
    const Json piece = {{"handle", (*h)["handle"]}, {"data", std::string(4096, 'n')}};
    for (;;) {
      if (!dispatch(ctx, "append_db_save", piece)) ::_exit(3);
    }
  }
  // Kill it once its temporary file has grown.
  for (int i = 0; i < 500; ++i) {
    const auto names = leftovers();
    // The child adds 4096 bytes at a time, so this is met after 25 appends (102400 bytes). The
    // loop gives up after about five seconds.
    if (names.size() == 1 && fs::file_size(data_dir() / names[0]) > 100000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only death by a signal shows that the writer was stopped in the middle of its work.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;

  EXPECT_EQ(ok("load_db"), old);
  EXPECT_EQ(range(0, 100)["size"], old.size());
  ASSERT_EQ(leftovers().size(), 1u);  // the dead writer's temporary is still there ...
  const std::string h = begin();      // ... until the next save begins
  // Still one file, but a different one: the dead writer's temporary was removed and the new save
  // made its own.
  EXPECT_EQ(leftovers().size(), 1u);
  append(h, "new");
  ok("commit_db_save", {{"handle", h}});
  EXPECT_EQ(ok("load_db"), "new");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(DbSaveStreamTest, OnlyStaleTemporariesAreCleanedUp) {
  fs::create_directories(data_dir());
  // Carries the id of this running process, so it counts as a live writer's file and has to stay.
  const std::string mine = ".gatewise-data.enc." + std::to_string(::getpid()) + ".0.tmp";
  // Besides the live one, these differ from a temporary's name by a missing leading dot, another
  // ending or another stem.
  const std::vector<std::string> kept = {mine, ".gatewise-data.enc.notes", "gatewise-data.enc.1.part", "other.part",
                                         ".gatewise-data.enc.x.part.bak"};
  for (const auto& name : kept) put(data_dir() / name, "keep");
  put(data_dir() / ".gatewise-data.enc.abc.part", "stale piece");
  put(data_dir() / ".gatewise-data.enc.999999999.0.tmp", "stale whole file");  // no such process
  // A folder is kept even though its name matches a piece file.
  fs::create_directories(data_dir() / ".gatewise-data.enc.dir.part");
  // A piece file still locked by a writer somewhere is left alone.
  put(data_dir() / ".gatewise-data.enc.held.part", "held");
  // An flock lock belongs to the open file, not to the process, so a lock held through this
  // descriptor also stops a second open made by the same process.
  const int held = ::open((data_dir() / ".gatewise-data.enc.held.part").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  discard_stale_db_saves(data_dir());
  ::close(held);
  auto expected = kept;
  expected.emplace_back(".gatewise-data.enc.dir.part");
  expected.emplace_back(".gatewise-data.enc.held.part");
  // names_in is compared element by element, so the expected names have to be in order too.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(data_dir()), expected);
}

TEST_F(DbSaveStreamTest, SavesOpenWhenTheProcessEndsLeaveNothing) {
  begin();
  append(begin(), "x");
  // One of the two saves never got a piece. Its temporary exists from the begin on.
  EXPECT_EQ(leftovers().size(), 2u);
  // Dropping the shared saves stands in for the end of the process: their destruction has to
  // remove the temporaries of saves nobody finished.
  ctx.db_saves.reset();
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(err("begin_db_save"), "database saves are not available");
}

TEST_F(DbSaveStreamTest, RangesOfTheDatabaseFile) {
  // Without a file the whole answer is null. An existing file gives an object, even when the range
  // holds no data.
  EXPECT_EQ(range(0, 10), nullptr);
  ok("save_db", {{"data", "0123456789"}});
  // Ranges are cut at the end of the file, and those starting at or past byte 10 are empty but
  // still report the size. In the last case offset plus length would wrap around 64 bits to
  // 16777215, a small and wrong end.
  const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> cases = {
      {0, 10, "0123456789"}, {0, 100, "0123456789"}, {3, 4, "3456"}, {9, 1, "9"},
      {10, 5, ""},           {1u << 31, 5, ""},      {0, 0, ""},     {~0ull, 16777216, ""},
  };
  for (const auto& [offset, length, text] : cases) {
    EXPECT_EQ(range(offset, length), (Json{{"data", text}, {"size", 10}})) << offset << "+" << length;
  }
  EXPECT_EQ(ok("load_db_range", {{"offset", 2.0}, {"length", 3.0}})["data"], "234");  // numbers sent as doubles
  // The text is four bytes long: "a" and a three-byte character. A range of two bytes cuts that
  // character in half, which is an error rather than replaced text.
  ok("save_db", {{"data", "a\xe2\x82\xb9"}});
  EXPECT_EQ(err("load_db_range", {{"offset", 0}, {"length", 2}}), "stream did not contain valid UTF-8");
  // Only a missing file reads as nothing.
  fs::remove(db_file());
  fs::create_directories(db_file());
  EXPECT_EQ(err("load_db_range", {{"offset", 0}, {"length", 2}}), "Is a directory (os error 21)");
  fs::remove(db_file());
  // Opening a FIFO for reading normally waits for a writer. There is none here, so the command
  // must refuse it without waiting.
  ASSERT_EQ(::mkfifo(db_file().c_str(), 0600), 0);
  EXPECT_EQ(err("load_db_range", {{"offset", 0}, {"length", 2}}), "Not a regular file");
  fs::remove(db_file());
  put(exe_dir / "file", "x");
  // The chosen folder is really a regular file, so looking up the database inside it fails with an
  // error other than "not found" and must not read as null.
  ok("set_data_paths", {{"dbDir", (exe_dir / "file").string()}, {"backupDir", ""}});
  EXPECT_EQ(err("load_db_range", {{"offset", 0}, {"length", 2}}), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace qorv::testing
