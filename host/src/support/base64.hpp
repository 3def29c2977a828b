#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace qorv {

// Standard alphabet, "=" padding required and canonical: anything else is refused with a reason.
std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace qorv
