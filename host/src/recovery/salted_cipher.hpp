#pragma once
// The passphrase format the interface writes: Base64 of "Salted__", an 8-byte salt and AES-256-CBC
// cipher text, key and IV from EVP_BytesToKey (MD5, one round).
#include <optional>
#include <string>
#include <string_view>

namespace qorv::recovery {

// The plaintext bytes, or nullopt for anything that does not open (bad Base64, no "Salted__",
// wrong passphrase, bad padding).
std::optional<std::string> open_salted(std::string_view stored, std::string_view passphrase);

}  // namespace qorv::recovery
