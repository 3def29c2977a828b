#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <cstdio>

#include "build_settings.hpp"
#include "recovery/csv.hpp"
#include "recovery/export.hpp"
#include "recovery/salted_cipher.hpp"

namespace qorv::recovery {
namespace {

using Json = nlohmann::json;

// What `openssl enc -aes-256-cbc -md md5 -a -A -pass pass:P` writes, produced by the command itself.
std::string openssl_seal(const std::string& plain, const std::string& passphrase) {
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
  EXPECT_EQ(device_passphrase(device_id), prefix + "4c4c4544005138108057b4c0");
  EXPECT_EQ(device_passphrase("short-id"), prefix + "shortid");
  EXPECT_EQ(device_passphrase(std::string(23, 'a') + "\xf0\x9f\x8e\x9f"),
            prefix + std::string(23, 'a') + "\xef\xbf\xbd");
}

TEST(Recovery, CsvCellsAreQuotedAndFormulasDisarmed) {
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
  const Json records = Json::array({{{"id", "1"}, {"amount", 5}, {"zeta", "z"}}, 7, {{"id", "2"}, {"alpha", "a"}}});
  EXPECT_EQ(csv_document(records, {"id", "amount"}), "\xEF\xBB\xBFid,amount,alpha,zeta\r\n1,5,,z\r\n2,,a,\r\n");
}

Json database(std::initializer_list<std::pair<std::string, std::string>> entries) {
  Json out = Json::object();
  for (const auto& [key, text] : entries) out[key] = text;
  return out;
}

std::string scrambled(const std::string& id) {
  const std::string key = build::device_id_scramble_key;
  std::string bytes = id;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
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
  EXPECT_NE(csv.find(R"(,"[""2026-12-16T10:05:00.000Z"",""2026-12-16T11:00:00.000Z""]")"
                     "\r\nt2,"),
            std::string::npos);
  EXPECT_TRUE(csv.ends_with(",\r\n"));
  auto empty = export_records(value("{}", device_passphrase(device_id)), {device_id}, true);
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->files["transactions.csv"].find(",created_at,reprinted_at\r\n"), std::string::npos);
}

TEST(Recovery, WrongIdentifierOpensNothingAndIsAnError) {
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
  EXPECT_FALSE(export_records(backup, {"another-machine"}, true));
  EXPECT_FALSE(export_records("hello", {device_id}, true));
}

}  // namespace
}  // namespace qorv::recovery
