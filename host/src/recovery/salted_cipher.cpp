/*
 * Decodes the stored text, checks its layout, derives key and IV from the passphrase and the
 * embedded salt, then decrypts; a failure at any step gives nullopt.
 */
#include "recovery/salted_cipher.hpp"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "support/base64.hpp"

namespace qorv::recovery {

std::optional<std::string> open_salted(std::string_view stored, std::string_view passphrase) {
  const auto bytes = decode_base64(stored);
  constexpr std::string_view magic = "Salted__";
  // Marker and salt take 16 bytes, and padding makes even empty text fill one block, hence at
  // least 32; 40 bytes fail, as 24 is no multiple of 16.
  if (!bytes || bytes->size() < 16 + 16 || !std::string_view(*bytes).starts_with(magic) ||
      (bytes->size() - 16) % 16 != 0) {
    return std::nullopt;
  }
  const auto* salt = reinterpret_cast<const unsigned char*>(bytes->data() + 8);
  unsigned char key[32], iv[16];
  if (EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), salt, reinterpret_cast<const unsigned char*>(passphrase.data()),
                     static_cast<int>(passphrase.size()), 1, key, iv) != 32) {
    return std::nullopt;
  }
  const std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) return std::nullopt;
  const std::string_view body = std::string_view(*bytes).substr(16);
  // OpenSSL may write up to one block more than its input, hence the spare 16 bytes.
  std::string plain(body.size() + 16, '\0');
  int written = 0, last = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  // Padding is the only check on the passphrase here, and a wrong one can pass by chance, so a
  // result still needs its content checked.
  if (EVP_DecryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(body.data()),
                        static_cast<int>(body.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
    return std::nullopt;
  }
  // Drops padding and spare room: for 20 bytes of text the body is 32, update writes 16 and final
  // 4.
  plain.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return plain;
}

}  // namespace qorv::recovery
