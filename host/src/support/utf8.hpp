#pragma once
#include <string>
#include <string_view>

namespace qorv {

inline constexpr const char* invalid_utf8_text = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view bytes);

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string lossy_utf8(std::string_view bytes);

// Strips Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace qorv
