#pragma once
// The cipher every stored value is kept under: "ZQ1:" and the text, sealed in the passphrase format
// (Base64 of "Salted__", an 8-byte salt and AES-256-CBC, key and IV from EVP_BytesToKey with MD5).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::store {

// Sealed under `passphrase` with a fresh salt; empty only when the system's random source fails.
std::optional<std::string> seal_value(std::string_view text, std::string_view passphrase);

// The text of a sealed value under the first passphrase that opens it, or nullopt.
std::optional<std::string> open_value(std::string_view stored, const std::vector<std::string>& passphrases);

// The value passphrase for a device identifier, as the interface derives it.
std::string device_passphrase(std::string_view device_id);

// The identifier held by a scrambled `zq__device_mid` value; empty when it holds none.
std::string unscramble_device_id(std::string_view stored);

// The passphrases a value is opened with, in order: the device's (when `scrambled_device_id` holds an
// identifier) and then the default one.
std::vector<std::string> value_passphrases(std::string_view scrambled_device_id);

}  // namespace qorv::store
