/*
 * Exercises the record store on real database files, together with the value cipher, the encrypted
 * snapshot file and the filling of a store from such a snapshot. Records go in under a kind and a
 * local date and come back newest first; keyed texts, ticket serials among them, sit beside them.
 * The snapshot tests write a store to a file, open it with the openssl tool, the recovery export
 * or the snapshot reader, and compare what comes out with what went in. The shell commands need
 * openssl on the search path.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "build_settings.hpp"
#include "recovery/export.hpp"
#include "store/record_store.hpp"
#include "store/snapshot_files.hpp"
#include "store/snapshot_fill.hpp"
#include "store/value_cipher.hpp"

namespace qorv::store {
namespace {

namespace fs = std::filesystem;

// Gives each test a new folder, removed with everything in it afterwards, so no records or serials
// carry over from one test to the next.
class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/qorv-store-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Uses the same file on each call, so calling it again within a test reopens the earlier data.
  // The check is an EXPECT because GoogleTest's ASSERT macros work only in functions returning
  // void.
  RecordStore open_store() {
    auto store = RecordStore::open(dir_ / "records.db");
    EXPECT_TRUE(store) << store.error();
    return std::move(*store);
  }
  static Json ticket(const std::string& id) { return {{"id", id}, {"total_amount", 100}, {"member_count", 1}}; }
  // Keeps the order of the records, so comparing the result also checks the sort order. A record
  // without an id makes at() throw, so use it only on lists where each record has one.
  static std::vector<std::string> ids(const std::vector<Json>& records) {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(r.at("id"));
    return out;
  }

  fs::path dir_;
};

TEST_F(RecordStoreTest, TicketsAreNumberedPerDayAndKeptNewestFirstAcrossReopening) {
  {
    // The block destroys this store before the next one opens, so the serials and records below
    // must come from the file.
    auto store = open_store();
    EXPECT_EQ(store.issue_ticket(ticket("a"), "2026-12-18"), "20261218-QORV-001");
    EXPECT_EQ(store.issue_ticket(ticket("b"), "2026-12-18"), "20261218-QORV-002");
    EXPECT_EQ(store.issue_ticket(ticket("c"), "2026-12-19"), "20261219-QORV-001");
  }
  auto store = open_store();
  // The serial belongs to the date and not to the latest ticket: the 18th goes on to 003 although
  // the 19th has been started.
  EXPECT_EQ(store.issue_ticket(ticket("d"), "2026-12-18"), "20261218-QORV-003");
  auto all = store.records(RecordKind::transaction);
  ASSERT_TRUE(all);
  // "d" comes first although its date is earlier than that of "c", so newest means last added, not
  // latest date.
  EXPECT_EQ(ids(all->records), (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(all->records.front().at("ticket_number"), "20261218-QORV-003");
  // Both ends of the range are included, so a single day is given as the same date twice.
  auto day = store.records(RecordKind::transaction, DateRange{"2026-12-19", "2026-12-19"});
  ASSERT_TRUE(day);
  EXPECT_EQ(ids(day->records), (std::vector<std::string>{"c"}));
}

TEST_F(RecordStoreTest, ARefusedTicketTakesNoSerial) {
  auto store = open_store();
  ASSERT_TRUE(store.issue_ticket(ticket("a"), "2026-12-18"));
  // The same id again: the insert fails, and the serial it took is rolled back with it.
  EXPECT_FALSE(store.issue_ticket(ticket("a"), "2026-12-18"));
  // A serial lost to the refused ticket would show here as 003.
  EXPECT_EQ(store.issue_ticket(ticket("b"), "2026-12-18"), "20261218-QORV-002");
}

TEST_F(RecordStoreTest, RefusesBadArgumentsAndWritesNothing) {
  auto store = open_store();
  // The first three cases fail on the record (no object, an id that is no string, an empty id),
  // the others on the date: month 13, another notation, and a valid date with more text after it.
  for (const auto& [record, date] : std::vector<std::pair<Json, std::string>>{
           {Json::array(), "2026-12-18"},
           {Json{{"id", 7}}, "2026-12-18"},
           {Json{{"id", ""}}, "2026-12-18"},
           {ticket("x"), "2026-13-01"},
           {ticket("x"), "18/12/2026"},
           {ticket("x"), "2026-12-18'; DROP TABLE records; --"},
       }) {
    EXPECT_FALSE(store.issue_ticket(record, date)) << record.dump() << " " << date;
    EXPECT_FALSE(store.add_record(RecordKind::expense, record, date)) << record.dump() << " " << date;
  }
  EXPECT_EQ(store.count(RecordKind::transaction), 0);
  EXPECT_EQ(store.count(RecordKind::expense), 0);
  // Serials are kept as keys, so an empty key list shows that no refused ticket left one behind.
  EXPECT_EQ(store.keys(), std::vector<std::string>{});
}

TEST_F(RecordStoreTest, ReplaceKeepsTheOrderAndDeleteRemovesOnlyItsKind) {
  auto store = open_store();
  for (const char* id : {"a", "b", "c"})
    ASSERT_TRUE(store.add_record(RecordKind::commission, {{"id", id}, {"amount", 1}}, "2026-12-18"));
  // Shares the id "b" with a commission. Ids need to be unique only within a kind, and the count
  // at the end shows that deleting the commission leaves this record in place.
  ASSERT_TRUE(store.add_record(RecordKind::expense, {{"id", "b"}}, "2026-12-18"));
  ASSERT_TRUE(store.replace_record(RecordKind::commission, {{"id", "a"}, {"amount", 5}}));
  // Replacing an unknown id is an error and does not add the record.
  EXPECT_FALSE(store.replace_record(RecordKind::commission, {{"id", "zz"}}));
  EXPECT_EQ(store.delete_record(RecordKind::commission, "b"), true);
  // Deleting what is already gone is not an error: the call succeeds and answers false.
  EXPECT_EQ(store.delete_record(RecordKind::commission, "b"), false);
  auto left = store.records(RecordKind::commission);
  ASSERT_TRUE(left);
  // Adding gave c, b, a. Once "b" is deleted, "a" is still last although it was replaced after "c"
  // was added.
  EXPECT_EQ(ids(left->records), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(left->records.back().at("amount"), 5);
  EXPECT_EQ(store.count(RecordKind::expense), 1);
}

TEST_F(RecordStoreTest, RecordsAreSealedUnderTheDevicePassphraseAndOlderOnesStillOpen) {
  auto store = open_store();
  ASSERT_TRUE(store.add_record(RecordKind::expense, {{"id", "before"}}, "2026-12-18"));
  // A device identifier from now on: new records under its passphrase, older ones under the default.
  const std::string device_id = "4c4c4544-0051-3810-8057-b4c04f4a4d32";
  std::string scrambled;
  {
    const std::string key = build::device_id_scramble_key;
    std::string bytes = device_id;
    // XOR with the repeated key is its own inverse, so applying the same key again restores the
    // identifier.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    // Base64 through the cipher's own helper would hide a fault in it; a known vector is plainer.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Turns three bytes into four characters of six bits each. The 36-byte identifier makes 12
    // full groups, 48 characters, so the padding branches are not reached with it.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      // Reads zero past the end. The cast to unsigned char keeps a byte above 127 from turning
      // negative and spilling into the other bits when shifted.
      const auto b = [&](std::size_t j) { return j < bytes.size() ? static_cast<unsigned char>(bytes[j]) : 0u; };
      const unsigned n = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
      scrambled += alphabet[(n >> 18) & 63];
      scrambled += alphabet[(n >> 12) & 63];
      scrambled += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
      scrambled += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
  }
  // Confirms the hand-made text before the store relies on it; otherwise a mistake in the encoding
  // above would look like a fault in the sealing.
  ASSERT_EQ(unscramble_device_id(scrambled), device_id);
  ASSERT_TRUE(store.set_key("zq__device_mid", scrambled));
  ASSERT_TRUE(store.add_record(RecordKind::expense, {{"id", "after"}}, "2026-12-18"));
  auto both = store.records(RecordKind::expense);
  ASSERT_TRUE(both);
  // One read returns both records, so the store has to open rows sealed under different
  // passphrases in the same list.
  EXPECT_EQ(ids(both->records), (std::vector<std::string>{"after", "before"}));
}

TEST_F(RecordStoreTest, SealedValuesOpenWithOpensslAndDiffer) {
  const auto a = seal_value("{\"x\":\"\xe2\x82\xb9\"}", "secret");
  const auto b = seal_value("{\"x\":\"\xe2\x82\xb9\"}", "secret");
  ASSERT_TRUE(a && b);
  // The same text under the same passphrase must not give the same result; openssl's format puts a
  // random salt in front for this.
  EXPECT_NE(*a, *b);
  // Passphrases are a list of candidates: a wrong one is passed over, and nullopt comes back only
  // when none fits.
  EXPECT_EQ(open_value(*a, {"wrong", "secret"}), "{\"x\":\"\xe2\x82\xb9\"}");
  EXPECT_EQ(open_value(*a, {"wrong"}), std::nullopt);
  // -a -A reads base64 on a single line. Its alphabet has no single quote, so the value can stand
  // between quotes in the shell.
  const std::string command = "printf '%s' '" + *a + "' | openssl enc -d -aes-256-cbc -md md5 -a -A -pass pass:secret";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0);
  // The sealed text carries the marker ZQ1: in front of the value. openssl shows it, while
  // open_value above returned the text without it.
  EXPECT_EQ(out, "ZQ1:{\"x\":\"\xe2\x82\xb9\"}");
}

TEST_F(RecordStoreTest, KeysHoldTheirTextsAndPrefixesAreNotPatterns) {
  auto store = open_store();
  // In an SQL LIKE pattern "_" matches any one character, so the prefix "zq_backup_" would also
  // find "zq_backupX". The list below must leave that key out.
  for (const char* key : {"zq_serial_20261218", "zq_backup_2", "zq_backup_1", "zq%other", "zq_backupX"})
    ASSERT_TRUE(store.set_key(key, key));
  ASSERT_TRUE(store.set_key("zq_backup_1", "new text"));
  EXPECT_EQ(store.get_key("zq_backup_1").value(), std::optional<std::string>("new text"));
  EXPECT_EQ(store.keys("zq_backup_"), (std::vector<std::string>{"zq_backup_1", "zq_backup_2"}));
  ASSERT_TRUE(store.remove_key("zq_backup_1"));
  // A missing key is a successful lookup with no value, separate from a failed read.
  EXPECT_EQ(store.get_key("zq_backup_1").value(), std::nullopt);
}

TEST_F(RecordStoreTest, ReplaceAllKeepsTheListOrder) {
  auto store = open_store();
  ASSERT_TRUE(store.add_record(RecordKind::day_close, {{"id", "old"}}, "2026-12-01"));
  // The list is passed newest first and has to come back the same way, with the earlier "old"
  // record gone.
  ASSERT_TRUE(
      store.replace_all(RecordKind::day_close, {{{{"id", "n3"}}, "2026-12-03"}, {{{"id", "n2"}}, "2026-12-02"}}));
  auto closes = store.records(RecordKind::day_close);
  ASSERT_TRUE(closes);
  EXPECT_EQ(ids(closes->records), (std::vector<std::string>{"n3", "n2"}));
  // A list holding one id twice keeps both; the newer keeps the id.
  ASSERT_TRUE(store.replace_all(RecordKind::day_close,
                                {{{{"id", "d"}, {"n", 2}}, "2026-12-03"}, {{{"id", "d"}, {"n", 1}}, "2026-12-02"}}));
  EXPECT_EQ(store.count(RecordKind::day_close), 2);
  ASSERT_EQ(store.delete_record(RecordKind::day_close, "d"), true);
  // The delete took the newer record, n 2, which held the id "d". The older one, n 1, is left, so
  // the two copies can be addressed separately.
  EXPECT_EQ(store.records(RecordKind::day_close)->records.at(0).at("n"), 1);
}

TEST_F(RecordStoreTest, AFileThatIsNoDatabaseIsAClearErrorAndLeftAsItWas) {
  const fs::path file = dir_ / "records.db";
  std::ofstream(file) << std::string(4096, 'x');
  auto store = RecordStore::open(file);
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().find(file.string()), std::string::npos) << store.error();
  std::ifstream in(file);
  // Compares the whole content, since opening must not turn an unknown file into a new, empty
  // database.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, 'x'));
}

// Returns what the command writes to stdout. It reads to the end before pclose, so the command is
// not cut off by a closed pipe, and then expects exit status 0.
std::string run_command(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

TEST_F(RecordStoreTest, TheDatabaseFileOpensWithOpensslAndReadsAsEarlierBuildsWroteIt) {
  auto store = open_store();
  // Enough records that the streams cross their chunk boundaries many times.
  std::vector<std::pair<Json, std::string>> year;
  // Counts down because replace_all takes the newest first, which leaves t1 at the end. The notes
  // differ in length and end in a three-byte character, so that characters fall at varying
  // positions in the stream.
  for (int i = 2999; i >= 1; --i) {
    year.emplace_back(Json{{"id", "t" + std::to_string(i)}, {"note", std::string(i % 97, 'x') + "\xe2\x82\xb9"}},
                      "2026-12-17");
  }
  ASSERT_TRUE(store.replace_all(RecordKind::transaction, year));
  ASSERT_TRUE(store.issue_ticket({{"id", "t3000"}}, "2026-12-18"));
  ASSERT_TRUE(store.add_record(RecordKind::expense, {{"id", "e1"}, {"amount", 40}}, "2026-12-18"));
  const auto settings = seal_value(R"({"member_price":120})", build::default_value_passphrase);
  ASSERT_TRUE(store.set_key("zq_ticket_settings", *settings));
  ASSERT_TRUE(store.set_key("zq_backup_1765700000000", "a backup blob"));
  ASSERT_TRUE(store.set_key("zq_empty", ""));
  const fs::path file = dir_ / "gatewise-data.enc";
  ASSERT_TRUE(write_database_file(store, file));

  // The file as a whole is one encrypted JSON object, from key to text. Stderr is dropped so that
  // openssl's warnings do not clutter the test output.
  const Json snapshot = Json::parse(
      run_command("openssl enc -d -aes-256-cbc -md md5 -a -A -pass pass:" + std::string(build::db_passphrase) +
                  " -in " + file.string() + " 2>/dev/null"));
  EXPECT_EQ(snapshot.at("zq_backup_1765700000000"), "a backup blob");
  EXPECT_FALSE(snapshot.contains("zq_empty"));
  EXPECT_FALSE(snapshot.contains("zq_commissions"));  // no records: no key, as a cleared list
  EXPECT_EQ(snapshot.at("zq_serial_20261218"), store.get_key("zq_serial_20261218").value().value());
  // Lists are sealed a second time inside the file, under the value passphrase, so the text found
  // here has to be opened once more before it is JSON.
  const auto transactions =
      open_value(snapshot.at("zq_ticket_transactions").get<std::string>(), {build::default_value_passphrase});
  ASSERT_TRUE(transactions);
  const Json list = Json::parse(*transactions);
  ASSERT_EQ(list.size(), 3000u);
  // Index 0 is t3000, issued last, so index 1 is t2999. Its note has 2999 % 97 = 89 letters before
  // the sign.
  EXPECT_EQ(list[1].at("note"), std::string(2999 % 97, 'x') + "\xe2\x82\xb9");
  EXPECT_EQ(list.front().at("ticket_number"), "20261218-QORV-001");
  EXPECT_EQ(list.back().at("id"), "t1");

  // The recovery tool, which reads what earlier builds wrote, reads it whole.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  auto exported = recovery::export_records(text, {}, false);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_TRUE(exported->unopened.empty());
  EXPECT_NE(exported->files.at("settings.json").find("120"), std::string::npos);
}

TEST_F(RecordStoreTest, TheDatabaseFileFillsAnEmptyStoreWholeAndInOrder) {
  auto from = open_store();
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(from.issue_ticket({{"id", id}}, "2026-12-18"));
  ASSERT_TRUE(from.add_record(RecordKind::commission, {{"id", "k1"}, {"date", "2026-12-17"}}, "2026-12-17"));
  ASSERT_TRUE(from.set_key("zq_backup_1765700000000", "a backup blob"));
  const fs::path file = dir_ / "gatewise-data.enc";
  ASSERT_TRUE(write_database_file(from, file));
  std::ifstream in(file);
  // Filling takes plain JSON text, so the file has to go through this decryption first.
  const auto text = database_snapshot_text(std::string((std::istreambuf_iterator<char>(in)), {}));
  ASSERT_TRUE(text);

  auto to = RecordStore::open(dir_ / "fresh.db");
  ASSERT_TRUE(to);
  auto filled = fill_from_snapshot(*to, *text);
  ASSERT_TRUE(filled) << filled.error();
  // Three tickets and one commission; the backup text is a key and is not counted among the
  // records.
  EXPECT_EQ(filled->records, 4u);
  EXPECT_EQ(ids(to->records(RecordKind::transaction)->records), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(to->records(RecordKind::commission, DateRange{"2026-12-17", "2026-12-17"})->records.size(), 1u);
  EXPECT_EQ(to->get_key("zq_backup_1765700000000").value(), std::optional<std::string>("a backup blob"));
  // Numbering goes on from the file's serial.
  EXPECT_EQ(to->issue_ticket({{"id", "d"}}, "2026-12-18"), "20261218-QORV-004");
  // A second fill adds nothing: the store holds every key and list now.
  auto again = fill_from_snapshot(*to, *text);
  ASSERT_TRUE(again);
  // The ticket "d" was added in between, yet the file's shorter list is neither merged in nor put
  // back.
  EXPECT_EQ(again->keys + again->records, 0u);
}

TEST_F(RecordStoreTest, FillingKeepsWhatTheStoreHoldsAndEveryRecordTheFileHolds) {
  auto store = open_store();
  ASSERT_TRUE(store.set_key("zq_ticket_settings", "the store's settings"));
  ASSERT_TRUE(store.add_record(RecordKind::expense, {{"id", "mine"}}, "2026-12-18"));
  const std::string pass = build::default_value_passphrase;
  // Covers a key and a list the store already has, a key it lacks, a key without the zq prefix,
  // and lists in differing condition.
  const Json snapshot = {
      {"zq_ticket_settings", "the file's settings"},
      {"zq_admin_auth", "the file's credentials"},
      {"other_key", "not ours"},
      {"zq_expenses", *seal_value(R"([{"id":"theirs"}])", pass)},
      // Damaged and older lists: no id, an id twice, plain JSON as builds before the cipher wrote it.
      {"zq_ticket_transactions",
       *seal_value(R"([{"id":"t2","ticket_number":"20261218-QORV-002"},{"id":"t2"},{"total_amount":5}])", pass)},
      {"zq_commissions", R"([{"id":"c1","date":"2026-12-01"}])"},
      {"zq_day_closes", "opens under no passphrase"},
  };
  auto filled = fill_from_snapshot(store, snapshot.dump());
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_EQ(store.get_key("zq_ticket_settings").value(), std::optional<std::string>("the store's settings"));
  EXPECT_EQ(store.get_key("zq_admin_auth").value(), std::optional<std::string>("the file's credentials"));
  EXPECT_EQ(store.get_key("other_key").value(), std::nullopt);
  // A kind that already has records keeps its own list; the file's "theirs" is not merged into it.
  EXPECT_EQ(ids(store.records(RecordKind::expense)->records), std::vector<std::string>{"mine"});
  const auto transactions = store.records(RecordKind::transaction);
  // The second "t2" and the record without an id are kept too, so damage in a list costs no
  // records.
  ASSERT_EQ(transactions->records.size(), 3u);
  EXPECT_EQ(transactions->records.back().at("total_amount"), 5);
  // Only the first ticket has a number to take the day from. The other two carry no date at all,
  // so they fall outside this range.
  EXPECT_EQ(store.records(RecordKind::transaction, DateRange{"2026-12-18", "2026-12-18"})->records.size(), 1u);
  EXPECT_EQ(store.records(RecordKind::commission, DateRange{"2026-12-01", "2026-12-01"})->records.size(), 1u);
  // The day closes neither open nor parse. They are counted and the remaining lists are still
  // filled in.
  EXPECT_EQ(filled->unopened_lists, 1u);
}

TEST_F(RecordStoreTest, ASnapshotThatIsNoneIsRefusedAndNothingIsWritten) {
  auto store = open_store();
  // The deeply nested texts must be refused without exhausting the stack, both at the top level
  // and inside the value of a key that would otherwise be accepted.
  for (const std::string& text :
       {std::string("[]"), std::string("not json"), std::string(100000, '[') + std::string(100000, ']'),
        R"({"zq_a":)" + std::string(100000, '[') + std::string(100000, ']') + "}"}) {
    EXPECT_FALSE(fill_from_snapshot(store, text)) << text.substr(0, 20);
  }
  EXPECT_EQ(store.keys().value(), std::vector<std::string>{});
  EXPECT_EQ(database_snapshot_text("neither cipher text nor JSON"), std::nullopt);
  // Text that is already JSON is returned unchanged, including its leading spaces.
  EXPECT_EQ(database_snapshot_text("  {\"zq_a\":\"1\"}"), std::optional<std::string>("  {\"zq_a\":\"1\"}"));
}

TEST(RecordLocalDate, ComesFromTheDayTheInterfaceWroteElseTheLocalTime) {
  ::setenv("TZ", "Asia/Kolkata", 1);
  ::tzset();
  // Kolkata is UTC+5:30, so 18:30Z is midnight there: 18:29:59.999Z still belongs to the 17th,
  // while 20:00Z is 01:30 on the 18th. A valid "date" wins over the timestamp, "1 Dec" is passed
  // over for it, and a record with no usable value gets 1970-01-01.
  const std::vector<std::tuple<RecordKind, Json, std::string>> cases = {
      {RecordKind::transaction,
       {{"ticket_number", "20261218-QORV-001"}, {"transaction_date", "2026-12-17T20:00:00.000Z"}},
       "2026-12-18"},
      {RecordKind::transaction, {{"transaction_date", "2026-12-17T20:00:00.000Z"}}, "2026-12-18"},
      {RecordKind::expense, {{"date", "2026-12-01"}, {"created_at", "2026-12-17T20:00:00.000Z"}}, "2026-12-01"},
      {RecordKind::commission, {{"date", "1 Dec"}, {"created_at", "2026-12-17T18:29:59.999Z"}}, "2026-12-17"},
      {RecordKind::day_close, {{"closed_at", "2026-12-17T18:30:00.000Z"}}, "2026-12-18"},
      {RecordKind::day_close, {{"closed_at", 7}}, "1970-01-01"},
  };
  for (const auto& [kind, record, date] : cases) EXPECT_EQ(record_local_date(kind, record), date) << record.dump();
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace qorv::store
