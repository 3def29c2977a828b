/*
 * Turns a page's message into a BridgeRequest, or gives an error text when it is too big, too deep
 * or malformed. A plain character scan bounds size and nesting first, so the recursive Json value
 * is built only from text within the limits. A refused text can still be skimmed with parser
 * events, to pass its name and string arguments to note_refused.
 */
#include "commands/bridge_request.hpp"

#include <optional>

namespace qorv {
namespace {

// The request's name and its args' string members, read as events: a text of any depth builds
// nothing nested. Stops once the name is known and the args object has ended.
class Outline final : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::string> name;
  Json args = Json::object();

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t& text) override {
    // Depth 1 is directly inside the top object and depth 2 directly inside args, so a "name"
    // nested any deeper is not taken for the request's own.
    if (depth_ == 1 && top_is_object_ && top_key_ == "name") {
      name = std::move(text);
    } else if (depth_ == 2 && in_args_) {
      args[member_key_] = std::move(text);
    }
    return true;
  }
  bool key(string_t& key) override {
    if (depth_ == 1) {
      top_key_ = std::move(key);
    } else if (depth_ == 2 && in_args_) {
      member_key_ = std::move(key);
    }
    return true;
  }
  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 1) top_is_object_ = true;
    if (depth_ == 2 && top_is_object_ && top_key_ == "args") {
      in_args_ = true;
      // Starting afresh lets a repeated args object replace the earlier one, as a normal parse
      // would.
      args = Json::object();
    }
    return true;
  }
  bool end_object() override {
    const bool args_ended = depth_ == 2 && in_args_;
    if (args_ended) in_args_ = false;
    --depth_;
    // Returning false stops the parser. If the name comes after args, this stays true and reading
    // runs on to the end of the text or the first syntax error.
    return !(args_ended && name);
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  std::size_t depth_ = 0;
  bool top_is_object_ = false, in_args_ = false;
  std::string top_key_, member_key_;
};

}  // namespace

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
      // Leaving at the first level past the limit means the result is exact only up to limit; with
      // limit 64 a deeper text gives 65.
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A closer with nothing open is ignored, since the unsigned depth would wrap below zero. The
      // text {"a":"]["} gives 1.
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
  // With exceptions off, a syntax error gives a discarded value, which is not an object and fails
  // the next check.
  Json request = Json::parse(text, nullptr, false);
  if (!request.is_object() || !request.contains("name") || !request["name"].is_string()) {
    return std::unexpected("Malformed host request");
  }
  BridgeRequest out{request["name"].get<std::string>(), Json::object()};
  if (auto it = request.find("args"); it != request.end() && !it->is_null()) out.args = std::move(*it);
  return out;
}

void refuse_bridge_request(const CommandContext& ctx, std::string_view text) {
  try {
    Outline outline;
    // The result is not looked at: a name read before a syntax error still counts.
    Json::sax_parse(text.begin(), text.end(), &outline);
    if (outline.name) note_refused(ctx, *outline.name, outline.args);
  } catch (const std::exception&) {
    // Out of memory while reading: nothing identifiable, nothing to end.
  }
}

}  // namespace qorv
