// A page's raw message to the host: refused or parsed, never deeper than the bound, and a parsed
// request always has a name and an argument value. A refused one is read for what it names.
#include <cstdint>
#include <string_view>

#include "commands/bridge_request.hpp"
#include "sandbox.hpp"

namespace {

std::size_t depth(const qorv::Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto request = qorv::parse_bridge_request(text);
  if (!request) {
    if (request.error().empty()) qorv::fuzz::violated("refused without a reason");
    // What a refused text still names is read from it too, however it is broken or nested.
    static const qorv::CommandContext ctx;
    qorv::refuse_bridge_request(ctx, text);
    return 0;
  }
  // The whole message counts one level more than its arguments.
  if (depth(request->args) + 1 > qorv::max_json_depth) qorv::fuzz::violated("arguments deeper than the bound");
  if (request->args.is_null()) qorv::fuzz::violated("null arguments handed on");
  return 0;
}
