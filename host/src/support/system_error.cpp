#include "support/system_error.hpp"

#include <cerrno>
#include <cstring>

namespace qorv {

std::string system_error_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

std::string last_system_error() { return system_error_text(errno); }

}  // namespace qorv
