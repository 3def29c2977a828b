#include "commands/bridge_request.hpp"

namespace qorv {

std::size_t json_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::expected<void, std::string> check_json_bounds(std::string_view text) {
  if (text.size() > max_request_bytes) {
    return std::unexpected("Host request too large: more than " + std::to_string(max_request_bytes) + " bytes");
  }
  if (json_depth(text, max_json_depth) > max_json_depth) {
    return std::unexpected("Host request nested too deeply: more than " + std::to_string(max_json_depth) + " levels");
  }
  return {};
}

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text) {
  if (auto bounded = check_json_bounds(text); !bounded) return std::unexpected(bounded.error());
  Json request = Json::parse(text, nullptr, false);
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    return std::unexpected("Malformed host request");
  }
  BridgeRequest out{request["name"].get<std::string>(), Json::object()};
  if (auto it = request.find("args"); it != request.end() && !it->is_null()) out.args = std::move(*it);
  return out;
}

}  // namespace qorv
