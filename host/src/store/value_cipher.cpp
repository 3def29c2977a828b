#include "store/value_cipher.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <memory>

#include "build_settings.hpp"
#include "recovery/salted_cipher.hpp"
#include "support/base64.hpp"
#include "support/utf8.hpp"

namespace qorv::store {
namespace {

constexpr std::string_view value_tag = "ZQ1:";
constexpr std::string_view salted_magic = "Salted__";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::optional<std::string> seal_value(std::string_view text, std::string_view passphrase) {
  std::array<unsigned char, 8> salt{};
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) return std::nullopt;
  unsigned char key[32], iv[16];
  if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), salt.data(),
                     reinterpret_cast<const unsigned char*>(passphrase.data()), static_cast<int>(passphrase.size()), 1,
                     key, iv) != 32) {
    return std::nullopt;
  }
  const CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) return std::nullopt;
  std::string plain;
  plain.reserve(value_tag.size() + text.size());
  plain.append(value_tag).append(text);
  std::string sealed(salted_magic);
  sealed.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  const std::size_t head = sealed.size();
  sealed.resize(head + plain.size() + 16);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data() + head);
  int written = 0, last = 0;
  if (EVP_EncryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1) {
    return std::nullopt;
  }
  sealed.resize(head + static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return base64(sealed);
}

std::optional<std::string> open_value(std::string_view stored, const std::vector<std::string>& passphrases) {
  for (const auto& passphrase : passphrases) {
    auto plain = recovery::open_salted(stored, passphrase);
    if (plain && std::string_view(*plain).starts_with(value_tag) && is_valid_utf8(*plain)) {
      return plain->substr(value_tag.size());
    }
  }
  return std::nullopt;
}

std::string device_passphrase(std::string_view device_id) {
  // Hyphens out, then the first 24 characters counted as the interface counts them (UTF-16 units;
  // a pair cut in half becomes U+FFFD once encoded).
  std::string stripped;
  for (char c : device_id) {
    if (c != '-') stripped += c;
  }
  std::string kept;
  std::size_t units = 0;
  for (std::size_t i = 0; i < stripped.size();) {
    const auto lead = static_cast<unsigned char>(stripped[i]);
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t width = len == 4 ? 2 : 1;
    if (units + width > 24) {
      if (units < 24) kept += "\xEF\xBF\xBD";
      break;
    }
    kept += stripped.substr(i, len);
    units += width;
    i += len;
  }
  return std::string(build::device_passphrase_prefix) + kept;
}

std::string unscramble_device_id(std::string_view stored) {
  auto bytes = decode_base64(stored);
  if (!bytes) return "";
  const std::string_view key = build::device_id_scramble_key;
  for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = static_cast<char>((*bytes)[i] ^ key[i % key.size()]);
  return lossy_utf8(*bytes);
}

std::vector<std::string> value_passphrases(std::string_view scrambled_device_id) {
  const std::string id = unscramble_device_id(scrambled_device_id);
  if (id.empty()) return {build::default_value_passphrase};
  return {device_passphrase(id), build::default_value_passphrase};
}

}  // namespace qorv::store
