/*
 * Runs recovery from sealed text to exported files and compares the results with expected CSV and
 * JSON. The input is sealed by the openssl command, so opening it also shows that the store's
 * cipher agrees with that format. A database file has two layers: single values under a device or
 * default passphrase, then the whole JSON under the database passphrase. A backup file is one
 * sealed value. The earlier tests work in memory through export_records, while RecoveryExport runs
 * the command on disk over an earlier export.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "build_settings.hpp"
#include "command_fixture.hpp"
#include "recovery/csv.hpp"
#include "recovery/export.hpp"
#include "store/salted_cipher.hpp"
#include "store/value_cipher.hpp"

namespace qorv::recovery {
namespace {

using store::device_passphrase;
using store::open_salted;

namespace fs = std::filesystem;
using Json = nlohmann::json;

// What `openssl enc -aes-256-cbc -md md5 -a -A -pass pass:P` writes, produced by the command itself.
std::string openssl_seal(const std::string& plain, const std::string& passphrase) {
  // mkstemp writes the chosen name over the X characters, so this must be a writable array. The
  // plain text travels through the file and needs no shell quoting; the passphrase does enter the
  // command line as it stands.
  char in_name[] = "/tmp/qorv-seal-XXXXXX";
  const int fd = ::mkstemp(in_name);
  EXPECT_EQ(::write(fd, plain.data(), plain.size()), static_cast<ssize_t>(plain.size()));
  ::close(fd);
  const std::string command =
      "openssl enc -aes-256-cbc -md md5 -a -A -pass pass:" + passphrase + " -in " + in_name + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  ::unlink(in_name);
  return out;
}

// Puts ZQ1: in front of the text before sealing. Sealed database entries and whole backup files
// carry this mark; the outer layer of a database file does not and goes through openssl_seal
// directly.
std::string value(const std::string& text, const std::string& passphrase) {
  return openssl_seal("ZQ1:" + text, passphrase);
}

const std::string device_id = "4c4c4544-0051-3810-8057-b4c04f4a4d32";

TEST(Recovery, OpensWhatOpensslSealsAndNothingElse) {
  const std::string sealed = openssl_seal("{\"a\":\"\xe2\x82\xb9\"}", "secret");
  EXPECT_EQ(open_salted(sealed, "secret"), "{\"a\":\"\xe2\x82\xb9\"}");
  EXPECT_EQ(open_salted(sealed, "other"), std::nullopt);
  for (const char* bad : {"", "not base64!", "U2FsdGVkX18=", "QUJDREVGR0hJSktMTU5PUA=="}) {
    EXPECT_EQ(open_salted(bad, "secret"), std::nullopt) << bad;
  }
}

TEST(Recovery, DevicePassphraseTakesTheFirst24CharactersWithoutHyphens) {
  const std::string prefix = build::device_passphrase_prefix;
  // Hyphens are dropped before the cut: the 36 characters of device_id become 32, and the first 24
  // of those follow the prefix.
  EXPECT_EQ(device_passphrase(device_id), prefix + "4ced919f0970ac545e2133e7");
  EXPECT_EQ(device_passphrase("short-id"), prefix + "shortid");
  // The four-byte character begins at place 24 and does not fit whole, so U+FFFD stands there
  // instead of a broken UTF-8 sequence.
  EXPECT_EQ(device_passphrase(std::string(23, 'a') + "\xf0\x9f\x8e\x9f"),
            prefix + std::string(23, 'a') + "\xef\xbf\xbd");
}

TEST(Recovery, CsvCellsAreQuotedAndFormulasDisarmed) {
  // Text starting with =, +, -, @, a tab or a carriage return gets an apostrophe, because
  // spreadsheets may evaluate such a cell. Quoting comes afterwards, so in the HYPERLINK case the
  // apostrophe lies inside the outer quotes. The number -5 stays bare while the text "-5" changes,
  // and an object is written as JSON, which starts with a brace and so needs no apostrophe.
  const std::vector<std::pair<Json, std::string>> cases = {
      {"plain", "plain"},
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"+91 98450", "'+91 98450"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"a,b", "\"a,b\""},
      {"two\nlines", "\"two\nlines\""},
      {"\xe2\x82\xb9 150", "\xe2\x82\xb9 150"},
      {-5, "-5"},
      {150.5, "150.5"},
      {true, "true"},
      {nullptr, ""},
      {Json{{"k", "=1"}}, "\"{\"\"k\"\":\"\"=1\"\"}\""},
  };
  for (const auto& [cell, text] : cases) EXPECT_EQ(csv_cell(cell), text) << cell.dump();
}

TEST(Recovery, CsvDocumentHasAHeaderRowAndOneColumnPerField) {
  // The named columns come first, then the remaining fields in alphabetical order: alpha precedes
  // zeta although zeta is met first. The bare 7 is no record and yields no row, and a field that a
  // record lacks becomes an empty cell, as in 1,5,,z.
  const Json records = Json::array({{{"id", "1"}, {"amount", 5}, {"zeta", "z"}}, 7, {{"id", "2"}, {"alpha", "a"}}});
  EXPECT_EQ(csv_document(records, {"id", "amount"}), "\xEF\xBB\xBFid,amount,alpha,zeta\r\n1,5,,z\r\n2,,a,\r\n");
}

Json database(std::initializer_list<std::pair<std::string, std::string>> entries) {
  Json out = Json::object();
  for (const auto& [key, text] : entries) out[key] = text;
  return out;
}

// Combines the identifier with the repeating key by exclusive or and encodes the result as base64;
// the same key applied again restores the bytes.
std::string scrambled(const std::string& id) {
  const std::string key = build::device_id_scramble_key;
  std::string bytes = id;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
  // Base64 takes 4 characters for each started group of 3 bytes, and EVP_EncodeBlock adds a
  // closing NUL: 36 bytes need 48 + 1. The returned length excludes the NUL, so the resize removes
  // it.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

TEST(Recovery, DatabaseFileWritesEveryRecordThatOpensAndListsTheRest) {
  const std::string device = device_passphrase(device_id);
  const Json snapshot = database({
      {"zq_ticket_transactions",
       value(R"([{"id":"t1","ticket_number":"20261216-QORV-001","total_amount":150}])", device)},
      {"zq_commissions", "not cipher text"},
      {"zq_expenses", value(R"([{"id":"e1","description":"=cmd","amount":20}])", build::default_value_passphrase)},
      {"zq_ticket_settings", R"({"currency":"INR"})"},  // an older plain value
      {"zq_day_closes", value(R"([{"id":"c1","number":1,"closed_at":"2026-12-16T18:00:00.000Z"}])", device)},
  });
  const std::string file = openssl_seal(snapshot.dump(), build::db_passphrase);
  auto exported = export_records(file, {device_id}, false);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->kind, "database file");
  EXPECT_NE(exported->files["transactions.csv"].find("t1,20261216-QORV-001,"), std::string::npos);
  EXPECT_NE(exported->files["expenses.csv"].find("e1,,'=cmd,,20,"), std::string::npos);
  EXPECT_NE(exported->files["closes.csv"].find("c1,1,2026-12-16T18:00:00.000Z,"), std::string::npos);
  // A table that could not be opened still gets its file, holding the header row alone; the reason
  // is reported in unopened.
  EXPECT_EQ(exported->files["commissions.csv"],
            "\xEF\xBB\xBFid,date,person_name,phone,amount,currency,notes,created_at\r\n");
  EXPECT_EQ(Json::parse(exported->files["settings.json"]), Json({{"currency", "INR"}}));
  EXPECT_EQ(exported->unopened, std::vector<std::string>{"zq_commissions: does not open with the device identifier"});

  // The same snapshot unencrypted is a database file too.
  EXPECT_TRUE(export_records(snapshot.dump(2), {device_id}, false));
}

TEST(Recovery, TransactionsCarryTheirReprintTimesInOneColumn) {
  const std::string backup =
      value(R"({"transactions":[{"id":"t1","reprinted_at":["2026-12-16T10:05:00.000Z","2026-12-16T11:00:00.000Z"]},)"
            R"({"id":"t2"}]})",
            device_passphrase(device_id));
  auto exported = export_records(backup, {device_id}, true);
  ASSERT_TRUE(exported) << exported.error();
  const std::string& csv = exported->files["transactions.csv"];
  // A fixed column, present before any ticket has been reprinted, holding the list as JSON.
  EXPECT_NE(csv.find(",created_at,reprinted_at\r\n"), std::string::npos);
  EXPECT_NE(csv.find("\r\nt1,"), std::string::npos);
  // The quotes and comma in the JSON list force a quoted cell with doubled quotes. Matching on
  // into the next row shows that this column is the last.
  EXPECT_NE(csv.find(R"(,"[""2026-12-16T10:05:00.000Z"",""2026-12-16T11:00:00.000Z""]")"
                     "\r\nt2,"),
            std::string::npos);
  EXPECT_TRUE(csv.ends_with(",\r\n"));
  auto empty = export_records(value("{}", device_passphrase(device_id)), {device_id}, true);
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->files["transactions.csv"].find(",created_at,reprinted_at\r\n"), std::string::npos);
}

TEST(Recovery, WrongIdentifierOpensNothingAndIsAnError) {
  // The snapshot carries its own identifier in scrambled form beside a value sealed for it. With
  // the last argument false that identifier is not tried, so nothing opens and the whole call
  // fails, whereas one bad entry among good ones is merely listed.
  const Json snapshot = database({
      {"zq__device_mid", scrambled(device_id)},
      {"zq_ticket_transactions", value("[]", device_passphrase(device_id))},
  });
  const std::string file = openssl_seal(snapshot.dump(), build::db_passphrase);
  auto refused = export_records(file, {"another-machine"}, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("--device-id"), std::string::npos);
  // Without an identifier given, the one the file records is tried, as the interface does.
  EXPECT_TRUE(export_records(file, {"another-machine"}, true));
}

TEST(Recovery, BackupFileOpensOnlyWithItsPassphrase) {
  const std::string backup =
      value(R"({"timestamp":"2026-12-16T10:00:00.000Z","settings":{"currency":"INR"},"transactions":[{"id":"t1"}],)"
            R"("commissions":[{"id":"c1","person_name":"@guide"}],"expenses":[],"credentials":{"username":"admin"},)"
            R"("day_closes":[{"id":"k1","number":2,"first_ticket":"20261216-QORV-001","net_revenue":130}]})",
            device_passphrase(device_id));
  auto exported = export_records(backup, {device_id}, true);
  ASSERT_TRUE(exported) << exported.error();
  EXPECT_EQ(exported->kind, "backup file");
  EXPECT_NE(exported->files["commissions.csv"].find("c1,,'@guide,"), std::string::npos);
  EXPECT_NE(exported->files["closes.csv"].find("\r\nk1,2,,,20261216-QORV-001,"), std::string::npos);
  EXPECT_NE(exported->files["closes.csv"].find(",130\r\n"), std::string::npos);
  EXPECT_EQ(exported->files.count("credentials.json"), 0u);
  // The backup is sealed as a whole, so it shows no recorded identifier to fall back on, and a
  // wrong one fails even with the last argument true.
  EXPECT_FALSE(export_records(backup, {"another-machine"}, true));
  EXPECT_FALSE(export_records("hello", {device_id}, true));
}

// Text nested `depth` levels: arrays, or objects (each level one member "a").
std::string nested(std::size_t depth, bool objects = false) {
  // Built as text, so the test needs no Json value of that depth. Depth 2 gives [[]] or
  // {"a":{"a":1}}; the innermost 1 is not a level.
  if (!objects) return std::string(depth, '[') + std::string(depth, ']');
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  return text + std::string(depth, '}');
}

const std::vector<std::string> export_names = {"closes.csv", "commissions.csv", "expenses.csv", "settings.json",
                                               "transactions.csv"};

// The recovery tool on files on disk, with a destination that already holds an earlier export.
class RecoveryExport : public qorv::testing::CommandTest {
 protected:
  fs::path out() const { return root / "out"; }

  void SetUp() override {
    CommandTest::SetUp();
    for (const auto& name : export_names) put(out() / name, "old " + name);
  }

  // Returns the exit status and leaves the error output in message. The input file is overwritten
  // on each call, so one test can export repeatedly.
  int export_file(const std::string& content, std::string& message) {
    put(root / "input", content);
    std::ostringstream said, complained;
    const int status = run_export({root / "input", device_id, out()}, ctx, said, complained);
    message = complained.str();
    return status;
  }

  void expect_old_files_only() {
    EXPECT_EQ(names_in(out()), export_names);  // no temporary folder either
    for (const auto& name : export_names) {
      // A test may have put a folder in a file's place: its name is counted above, but it has no
      // text to compare.
      if (fs::is_regular_file(out() / name)) {
        EXPECT_EQ(get(out() / name), "old " + name);
      }
    }
  }
};

// Nesting 100,000 deep once overflowed the stack while the value was copied or written out.
TEST_F(RecoveryExport, DeeplyNestedDataIsAnErrorAndWritesNothing) {
  const std::string device = device_passphrase(device_id);
  const std::string deep = nested(100000), deep_objects = nested(100000, true);
  struct Case {
    const char* what;
    std::string file;
    std::string named;  // the part the message names
  };
  // When the file's own JSON is too deep the message names the file; when the depth lies in the
  // text of one entry it names that key. The older plain value uses arrays because brackets,
  // unlike the quotes of the object form, need no escaping inside a JSON string.
  const std::vector<Case> cases = {
      {"backup, a record field", value(R"({"transactions":[{"id":"t1","notes":)" + deep + "}]}", device),
       "the backup file"},
      {"backup, the settings", value(R"({"settings":)" + deep_objects + "}", device), "the backup file"},
      {"plain database, settings held as JSON", R"({"zq_ticket_settings":)" + deep_objects + "}", "the database file"},
      {"plain database, an older plain value", R"({"zq_ticket_transactions":")" + deep + "\"}",
       "zq_ticket_transactions"},
      {"plain database, a sealed value", Json{{"zq_ticket_settings", value(deep_objects, device)}}.dump(),
       "zq_ticket_settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    EXPECT_EQ(export_file(c.file, message), 1);
    EXPECT_NE(message.find(": " + c.named + " is nested too deeply: more than 64 levels"), std::string::npos)
        << message;
    expect_old_files_only();
  }
  // The bound is the bridge's: 64 levels still export.
  std::string message;
  // The outer object and the 63 nested ones make exactly 64 levels. The settings alone are
  // written, so the file holds the inner 63.
  ASSERT_EQ(export_file(value(R"({"settings":)" + nested(63, true) + "}", device), message), 0) << message;
  EXPECT_EQ(Json::parse(get(out() / "settings.json")), Json::parse(nested(63, true)));
}

TEST_F(RecoveryExport, AFailureMidwayLeavesTheEarlierExportAsItWas) {
  const std::string backup =
      value(R"({"settings":{"currency":"INR"},"transactions":[{"id":"t1"}]})", device_passphrase(device_id));
  // A folder in place of each file in turn: the files renamed into place before it are put back.
  for (const auto& blocked : export_names) {
    SCOPED_TRACE(blocked);
    fs::remove(out() / blocked);
    // A file cannot be renamed over a folder, so the export fails at this name. The subfolder
    // shows that the obstacle is not cleared away.
    fs::create_directories(out() / blocked / "inside");
    std::string message;
    EXPECT_EQ(export_file(backup, message), 1);
    EXPECT_EQ(message, "qorv-entry: cannot write " + (out() / blocked).string() + ": Is a directory (os error 21)\n");
    expect_old_files_only();
    EXPECT_TRUE(fs::is_directory(out() / blocked / "inside"));
    fs::remove_all(out() / blocked);
    put(out() / blocked, "old " + blocked);
  }
  // Without anything in the way, all five are replaced and nothing else is left.
  std::string message;
  ASSERT_EQ(export_file(backup, message), 0) << message;
  EXPECT_EQ(names_in(out()), export_names);
  EXPECT_EQ(Json::parse(get(out() / "settings.json")), Json({{"currency", "INR"}}));
  EXPECT_NE(get(out() / "transactions.csv").find("\r\nt1,"), std::string::npos);
}

}  // namespace
}  // namespace qorv::recovery
