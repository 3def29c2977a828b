#pragma once
#include <cstdint>
#include <string>

#include "commands/registry.hpp"

namespace qorv {

inline constexpr const char* device_id_file_name = ".device-id";

// 32 lower-case hex digits of (ns since 1970, as unsigned 128-bit) XOR (pid << 32).
std::string fallback_machine_id(unsigned __int128 nanos_since_epoch, std::uint32_t pid);

CommandResult get_machine_id(const CommandContext& ctx);

}  // namespace qorv
