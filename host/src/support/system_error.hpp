#pragma once
#include <string>

namespace qorv {

// "<strerror> (os error N)", the one form every failed file operation answers with.
std::string system_error_text(int err);

// The same for the current errno.
std::string last_system_error();

}  // namespace qorv
