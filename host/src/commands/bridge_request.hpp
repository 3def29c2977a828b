#pragma once
// A page's message to the host, checked before anything is built from it: the arguments of a
// hostile page could otherwise nest deep enough to overflow the stack of any recursive copy.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "commands/registry.hpp"

namespace qorv {

inline constexpr std::size_t max_request_bytes = std::size_t{1} << 30;
inline constexpr std::size_t max_json_depth = 64;

// Nesting depth of a JSON text's arrays and objects, counted without parsing; stops counting once
// past `limit`. Brackets inside strings do not count.
std::size_t json_depth(std::string_view text, std::size_t limit);

// Refuses a text over the size or depth bound with a clear error text.
std::expected<void, std::string> check_json_bounds(std::string_view text);

struct BridgeRequest {
  std::string name;
  Json args;
};

// {"name": string, "args": any} → the request; a missing or null args is an empty object.
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

// A text parse_bridge_request refused still ends what it names (a streamed save it would have
// appended to): its name and the string members of its args object are read as parser events,
// nothing nested is built, and they go to note_refused. A text without a readable name names nothing.
void refuse_bridge_request(const CommandContext& ctx, std::string_view text);

}  // namespace qorv
