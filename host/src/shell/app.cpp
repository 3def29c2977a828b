#include "shell/app.hpp"

#include <iostream>

namespace qorv::shell {

int run(const AppConfig&) {
  std::cerr << "running the application failed: the window is not built yet\n";
  return 101;
}

}  // namespace qorv::shell
