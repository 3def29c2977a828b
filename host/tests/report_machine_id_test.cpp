/*
 * Checks the strict base64 decoder, the saving of reports and the device identifier. A report is
 * decoded first, then the dialog is asked for a path, then the bytes are written; scripted dialog
 * answers and recorded calls make that order visible. The identifier is read from its file if that
 * holds usable text, otherwise taken from the platform or a computed fallback and stored. The
 * counter uuid_calls shows when the platform was asked.
 */
#include "command_fixture.hpp"
#include "commands/machine_id.hpp"
#include "support/base64.hpp"

namespace qorv::testing {
namespace {

TEST(Base64, StrictCanonicalDecoding) {
  struct Case {
    std::string text;
    std::expected<std::string, std::string> decoded;
  };
  // Errors give the byte value in decimal and its offset from 0, so a newline is 10 and an = in
  // mid-text is 61. The last two cases have correct padding but leftover bits that are not zero.
  // In QR== the R stands for 17, binary 010001, and its low four bits belong to no byte; in QUJ=
  // the J is 9, binary 001001, with two such bits. Accepting them would let different texts decode
  // to the same bytes.
  const std::vector<Case> cases = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"+/+/", "\xfb\xff\xbf"},
      {std::string("AAECAwQ="), std::string("\0\1\2\3\4", 5)},
      {"QUJD\nREVG", std::unexpected("invalid Base64 symbol 10 at offset 4")},
      {"QU-D", std::unexpected("invalid Base64 symbol 45 at offset 2")},
      {"QQ==QQ==", std::unexpected("invalid Base64 symbol 61 at offset 2")},
      {"QUJD\xc3\xa9", std::unexpected("invalid Base64 symbol 195 at offset 4")},
      {"QUJDR", std::unexpected("invalid Base64 input length 5")},
      {"QQ", std::unexpected("invalid Base64 padding")},
      {"QQ=", std::unexpected("invalid Base64 padding")},
      {"QUI==", std::unexpected("invalid Base64 padding")},
      {"QUJD====", std::unexpected("invalid Base64 padding")},
      {"Q===", std::unexpected("invalid Base64 padding")},
      {"QR==", std::unexpected("invalid last Base64 symbol 82 at offset 1")},
      {"QUJ=", std::unexpected("invalid last Base64 symbol 74 at offset 2")},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.decoded) << c.text;
}

using ReportTest = CommandTest;

Json report(const std::string& b64) {
  return {{"defaultName", "Sales Report.pdf"}, {"dataB64", b64}, {"filterName", "PDF Document"}, {"filterExt", "pdf"}};
}

TEST_F(ReportTest, WritesDecodedBytesWhereTheUserChose) {
  // The old text is longer than the 9 new bytes, so a write that did not truncate the file would
  // leave a visible tail.
  put(root / "out.pdf", "an older and longer report");
  dialogs.answers = {root / "out.pdf", root / "empty.xlsx"};
  EXPECT_EQ(ok("save_report_file", report("JVBERi0xLjMK")), true);
  EXPECT_EQ(get(root / "out.pdf"), "%PDF-1.3\n");
  ASSERT_EQ(dialogs.save_calls.size(), 1u);
  EXPECT_EQ(dialogs.save_calls[0].default_name, "Sales Report.pdf");
  EXPECT_EQ(dialogs.save_calls[0].filter_name, "PDF Document");
  EXPECT_EQ(dialogs.save_calls[0].filter_ext, "pdf");

  // Empty data is valid: it takes the second scripted answer and creates an empty file.
  EXPECT_EQ(ok("save_report_file", report("")), true);
  EXPECT_TRUE(fs::exists(root / "empty.xlsx"));
  EXPECT_EQ(get(root / "empty.xlsx"), "");
}

TEST_F(ReportTest, CancelInvalidDataAndUnwritablePath) {
  EXPECT_EQ(ok("save_report_file", report("QQ==")), false);  // no scripted answer: cancelled
  EXPECT_EQ(dialogs.save_calls.size(), 1u);

  // Data is decoded before the dialog opens, so the user is not asked for a path when there is
  // nothing to save.
  EXPECT_EQ(err("save_report_file", report("QQ")), "invalid Base64 padding");
  EXPECT_EQ(err("save_report_file", report("QQ==\n")), "invalid Base64 symbol 10 at offset 4");
  EXPECT_EQ(dialogs.save_calls.size(), 1u);  // no dialog for bad data

  dialogs.answers = {root / "no-such-folder" / "r.pdf"};
  EXPECT_EQ(err("save_report_file", report("QQ==")), "No such file or directory (os error 2)");

  ctx.dialogs = nullptr;  // e.g. the command line: no dialog to ask
  EXPECT_EQ(err("save_report_file", report("QQ==")), "No dialog facility is available");
}

class MachineIdTest : public CommandTest {
 protected:
  fs::path id_file() { return exe_dir / "data" / ".device-id"; }
};

TEST_F(MachineIdTest, PlatformUuidIsStoredOnceAndReadAfterwards) {
  platform_uuid = "4c4c4544-0051-3810-8057-b4c04f4a4d32";
  EXPECT_EQ(ok("get_machine_id"), *platform_uuid);
  EXPECT_EQ(get(id_file()), *platform_uuid);
  platform_uuid = "something-else";
  EXPECT_EQ(ok("get_machine_id"), "4c4c4544-0051-3810-8057-b4c04f4a4d32");
  EXPECT_EQ(uuid_calls, 1);
}

TEST_F(MachineIdTest, StoredFileContents) {
  platform_uuid = "computed";
  struct Case {
    std::string content, answer;
    bool rewritten;
  };
  // Trimming affects the answer but not the file, which keeps its white space. Content that is
  // blank or not UTF-8 is replaced by the computed identifier.
  const std::vector<Case> cases = {
      {"abc-123\n", "abc-123", false},
      {"  ABC-Def\t\r\n", "ABC-Def", false},
      {"\xc2\xa0id\xe3\x80\x80", "id", false},  // Unicode white space trimmed too
      {" \n\t ", "computed", true},
      {"", "computed", true},
      {"id\xff", "computed", true},  // not UTF-8: treated as absent
  };
  for (const auto& c : cases) {
    put(id_file(), c.content);
    EXPECT_EQ(ok("get_machine_id"), c.answer) << c.content;
    EXPECT_EQ(get(id_file()), c.rewritten ? c.answer : c.content) << c.content;
  }
}

// A link planted under the name is replaced by the stored file, never written through.
TEST_F(MachineIdTest, LinkInPlaceOfTheFileIsNotWrittenThrough) {
  platform_uuid = "platform";
  put(root / "outside.txt", "  \n");  // holds no identifier, so the id is computed and stored
  fs::create_directories(id_file().parent_path());
  fs::create_symlink(root / "outside.txt", id_file());
  EXPECT_EQ(ok("get_machine_id"), "platform");
  EXPECT_EQ(get(root / "outside.txt"), "  \n");
  EXPECT_FALSE(fs::is_symlink(id_file()));
  EXPECT_EQ(get(id_file()), "platform");

  fs::remove(id_file());
  // Writing through a dangling link would create its target, so the target's absence shows that
  // the link itself was replaced.
  fs::create_symlink(root / "dangling", id_file());
  EXPECT_EQ(ok("get_machine_id"), "platform");
  EXPECT_FALSE(fs::exists(root / "dangling"));
  EXPECT_EQ(get(id_file()), "platform");
}

TEST_F(MachineIdTest, DeviceIdFileIsAlwaysInTheDefaultDataFolder) {
  put(root / "custom" / ".device-id", "custom-id");
  ok("set_data_paths", {{"dbDir", (root / "custom").string()}, {"backupDir", ""}});
  platform_uuid = "platform";
  EXPECT_EQ(ok("get_machine_id"), "platform");
  EXPECT_EQ(get(id_file()), "platform");
}

TEST_F(MachineIdTest, FallbackIsThirtyTwoHexDigitsAndIsKept) {
  // With no platform identifier set, the fallback is used; the second call must return the stored
  // one.
  const std::string id = ok("get_machine_id");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(ok("get_machine_id"), id);
}

TEST_F(MachineIdTest, UnstorableIdIsStillAnswered) {
  // A plain file named data keeps the folder from being created. The identifier is still returned,
  // but since it cannot be stored the platform is asked on both calls.
  put(exe_dir / "data", "a file where the folder should be");
  platform_uuid = "platform";
  EXPECT_EQ(ok("get_machine_id"), "platform");
  EXPECT_EQ(ok("get_machine_id"), "platform");
  EXPECT_EQ(uuid_calls, 2);
}

TEST(MachineId, FallbackFormat) {
  EXPECT_EQ(fallback_machine_id(0, 0), std::string(32, '0'));
  // The second number is shifted left by 32 bits and combined with the first by exclusive or, then
  // padded to 32 hex digits: 1 becomes 0x100000000, which with 0x1234 ends in 100001234.
  EXPECT_EQ(fallback_machine_id(0x1234, 1), "00000000000000000000000100001234");
  const unsigned __int128 big = (static_cast<unsigned __int128>(0xABCDEF) << 104) | 0xFFFFFFFFu;
  EXPECT_EQ(fallback_machine_id(big, 0xFFFFFFFF), "abcdef0000000000ffffffffffffffff");
  EXPECT_EQ(fallback_machine_id(0xFFFF00000000ull, 0xFFFF), std::string(32, '0'));  // exclusive or, not or
}

}  // namespace
}  // namespace qorv::testing
