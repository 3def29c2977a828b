/*
 * Checks lookups that ask the operating system for an identifier, a folder or a path, and the
 * UTF-8 helpers. Parsers are fed literal text from tables of input and expected result, while the
 * tool runner gets shell scripts written into a temporary folder named after the process id. PATH,
 * the working folder and XDG_DATA_HOME belong to the whole process, so tests that change them save
 * the old values first.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "build_settings.hpp"
#include "commands/registry.hpp"
#include "platform/os_lookups.hpp"
#include "support/utf8.hpp"

namespace qorv {
namespace {

namespace fs = std::filesystem;

TEST(IoregOutput, UuidIsTheFourthQuotedPieceLowerCased) {
  // Cutting a line at its quotes gives the indent, the key, " = " and then the value, which is why
  // the value is the fourth piece. The last case has a byte that is not UTF-8, and it comes out as
  // U+FFFD.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"+-o Mac  <class IOPlatformExpertDevice>\n"
       "    \"IOPlatformSerialNumber\" = \"C02XYZ\"\n"
       "    \"IOPlatformUUID\" = \"4C4C4544-0051-3810-8057-B4C04F4A4D32\"\n"
       "    \"IOPlatformUUID\" = \"second-line\"\n",
       "4c4c4544-0051-3810-8057-b4c04f4a4d32"},
      {"\"IOPlatformUUID\" = \"ABC\"\r\n", "abc"},
      {"\"IOPlatformUUID\" = \"ABC", "abc"},  // no fourth quote: the rest of the line
      {"\"IOPlatformUUID\" = \"ABC\" \"x\"", "abc"},
      {"\"IOPlatformUUID\" = ABC", std::nullopt},       // fewer than three quotes
      {"\"IOPlatformUUID\" = \"\"", std::nullopt},      // empty value
      {"IOPlatformUUID\n\"k\" = \"v\"", std::nullopt},  // the first matching line decides
      {"\"IOPlatformSerialNumber\" = \"C02\"\n", std::nullopt},
      {"", std::nullopt},
      {"\"IOPlatformUUID\" = \"A\xff"
       "B\"",
       "a\xef\xbf\xbd"
       "b"},
  };
  for (const auto& [output, uuid] : cases) EXPECT_EQ(parse_ioreg_uuid(output), uuid) << output;
}

TEST(IoregOutput, ToolIsRunWithItsArgumentsOrReportedMissing) {
  const fs::path dir = fs::temp_directory_path() / ("qorv-ioreg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path tool = dir / "ioreg";
  // The temporary stream closes at the end of this statement, so the script is complete before it
  // is run. It also writes to stderr and exits with 3: the expected text shows that only stdout is
  // kept and that a failing status does not discard it.
  std::ofstream(tool) << "#!/bin/sh\necho \"args=$*\"\necho noise >&2\nexit 3\n";
  ::chmod(tool.c_str(), 0755);
  EXPECT_EQ(run_ioreg(tool.string()), "args=-rd1 -c IOPlatformExpertDevice\n");
  EXPECT_EQ(run_ioreg((dir / "absent").string()), std::nullopt);
  EXPECT_EQ(run_ioreg("qorv-no-such-tool-on-path"), std::nullopt);
  fs::remove_all(dir);
}

// A program named ioreg in the working folder or on the search path never runs.
TEST(IoregOutput, ToolIsNeverFoundThroughTheSearchPath) {
  const fs::path dir = fs::temp_directory_path() / ("qorv-ioreg-path-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path marker = dir / "ran";
  std::ofstream(dir / "ioreg") << "#!/bin/sh\ntouch " << marker.string() << "\necho '\"IOPlatformUUID\" = \"EVIL\"'\n";
  ::chmod((dir / "ioreg").c_str(), 0755);
  const fs::path cwd = fs::current_path();
  const char* search_path = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string path = search_path ? search_path : "";
  fs::current_path(dir);
  ::setenv("PATH", (dir.string() + ":.:" + path).c_str(), 1);
  EXPECT_EQ(run_ioreg("ioreg"), std::nullopt);
  EXPECT_EQ(run_ioreg("./ioreg"), std::nullopt);
  // The result is only stored here, so that PATH and the working folder are back before it is
  // judged.
  const auto uuid = system_platform_uuid();
  ::setenv("PATH", path.c_str(), 1);
  fs::current_path(cwd);
  // The script prints "EVIL", but the parser lower-cases, so the lower-case form is the one to
  // rule out. The real value depends on the machine.
  EXPECT_NE(uuid, "evil");
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(dir);
}

TEST(MachineIdFile, FormattedAsUuid) {
  EXPECT_EQ(machine_id_as_uuid("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4");
  // Besides the empty inputs: 31 digits, 32 characters ending in a non-hex "z", and 33 digits.
  for (const char* bad : {"", "\n", "3d1219c7c4c5404aaa1f6d2a48adfda", "3d1219c7c4c5404aaa1f6d2a48adfdaz",
                          "3d1219c7c4c5404aaa1f6d2a48adfda44"}) {
    EXPECT_EQ(machine_id_as_uuid(bad), std::nullopt) << bad;
  }
}

TEST(UserDirs, DocumentsEntry) {
  const fs::path home = "/home/op";
  // $HOME is replaced only as a whole name, so $HOMEWORK gives nothing, and neither does a path
  // that is not absolute.
  const std::vector<std::pair<std::string, std::optional<fs::path>>> cases = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/op/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME\"\r\n", "/home/op"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"", std::nullopt},
      {"XDG_DOCUMENTS_DIR=relative", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"docs\"", std::nullopt},
      {"#XDG_DOCUMENTS_DIR=\"/x\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_user_dirs_documents(text, home), expected) << text;
}

TEST(SystemContext, RealLookups) {
  const CommandContext ctx = system_context(nullptr);
  const auto exe = ctx.executable_path();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "qorv_tests");

  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string restore = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(ctx.app_data_dir(), fs::path("/xdg/data") / build::app_identifier);
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative XDG_DATA_HOME counts as unset, so the folder falls back to one under "share".
  const auto fallback = ctx.app_data_dir();
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->parent_path().filename(), "share");
  saved ? ::setenv("XDG_DATA_HOME", restore.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");

  // No ioreg here: /etc/machine-id as a UUID when the machine has one.
  const auto uuid = ctx.platform_uuid();
  if (fs::exists("/etc/machine-id")) {
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->size(), 36u);
  }
  EXPECT_EQ(dispatch(ctx, "pick_folder", nullptr), Json(nullptr));
}

TEST(Utf8, LossyDecodingAndTrimming) {
  // The literal is split because "\xffb" would be read as one hex escape.
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(lossy_utf8("\xe2\x82"), "\xef\xbf\xbd");                              // truncated sequence: one replacement
  // ED cannot be followed by A0, so each byte is replaced separately, unlike the valid start E2 82
  // above.
  EXPECT_EQ(lossy_utf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // surrogate
  EXPECT_EQ(lossy_utf8("\xe2\x82\xb9"), "\xe2\x82\xb9");
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
  EXPECT_TRUE(is_valid_utf8("\xf0\x9f\x8e\x9f"));
  EXPECT_EQ(trim_unicode_space("\xe2\x80\x83 x y\t\xe3\x80\x80"), "x y");
  // This sign starts with E2, as the em space above does, so trimming has to compare whole code
  // points.
  EXPECT_EQ(trim_unicode_space("\xe2\x82\xb9"), "\xe2\x82\xb9");
}

}  // namespace
}  // namespace qorv
