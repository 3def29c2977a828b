/*
 * Tests how a bridge request is read from JSON text into a name and arguments, and how its nesting
 * is limited. The depth scan and the bounds check are tried directly, then parse_bridge_request,
 * which has to hold the whole text to the same 64 levels.
 */
#include <gtest/gtest.h>

#include "commands/bridge_request.hpp"

namespace qorv {
namespace {

// The brackets alone make the depth: nested(2) is "[[1]]", two levels.
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(BridgeRequest, DepthIsCountedOutsideStringsOnly) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"\"x\"", 0},
      {"{\"a\": [1, {\"b\": []}]}", 4},
      {"{\"a\": \"[[[[{{{{\"}", 1},
      {"{\"a\": \"\\\"[[[\"}", 1},  // an escaped quote does not end the string
      {"]]]][", 1},                 // stray closers never go below zero
  };
  for (const auto& [text, depth] : cases) EXPECT_EQ(json_depth(text, 100), depth) << text;
  EXPECT_EQ(json_depth(nested(100000), 64), 65u);  // stops counting past the limit
}

TEST(BridgeRequest, ParsesNameAndArguments) {
  auto request = parse_bridge_request(R"({"name": "save_db", "args": {"data": "x"}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->name, "save_db");
  EXPECT_EQ(request->args, Json({{"data", "x"}}));
  // Missing and null arguments both read as an empty object.
  for (const char* no_args : {R"({"name": "load_db"})", R"({"name": "load_db", "args": null})"}) {
    EXPECT_EQ(parse_bridge_request(no_args)->args, Json::object()) << no_args;
  }
  // Broken JSON, a value that is no object and a name that is missing or no string share one error
  // text.
  for (const char* bad : {"", "[]", "{\"name\": 5}", "{\"args\": {}}", "{\"name\": \"x\""}) {
    EXPECT_EQ(parse_bridge_request(bad).error(), "Malformed host request") << bad;
  }
}

// Arguments nested 100,000 deep once killed the host in a recursive copy.
TEST(BridgeRequest, DeepArgumentsAreRefusedBeforeAnythingIsBuilt) {
  const std::string deep = R"({"name": "save_db", "args": )" + nested(100000) + "}";
  EXPECT_EQ(parse_bridge_request(deep).error(), "Host request nested too deeply: more than 64 levels");
  // The request object is a level too: 63 arrays inside it make 64, the most allowed. Bare arrays
  // may therefore go to 64.
  const std::string deepest_allowed = R"({"name": "save_db", "args": )" + nested(63) + "}";
  EXPECT_TRUE(parse_bridge_request(deepest_allowed));
  EXPECT_FALSE(check_json_bounds(nested(65)));
  EXPECT_TRUE(check_json_bounds(nested(64)));
}

}  // namespace
}  // namespace qorv
