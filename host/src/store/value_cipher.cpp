/*
 * Seals single values, opens them again and derives the passphrases for it. A scrambled identifier
 * is decoded, shortened and prefixed to make the device passphrase, which stands before the
 * default one in the list that open_value tries in order. The tag sealed ahead of the text lets
 * opening reject a wrong passphrase whose padding happens to fit.
 */
#include "store/value_cipher.hpp"

#include "build_settings.hpp"
#include "store/salted_cipher.hpp"
#include "support/base64.hpp"
#include "support/utf8.hpp"

namespace qorv::store {
namespace {

constexpr std::string_view value_tag = "ZQ1:";
}  // namespace

std::optional<std::string> seal_value(std::string_view text, std::string_view passphrase) {
  std::string sealed;
  auto stream = SaltedStream::open(passphrase, [&](std::string_view base64) {
    sealed.append(base64);
    return true;
  });
  // Tag and text are two writes into one cipher text; a failure drops whatever `sealed` has
  // gathered.
  if (!stream || !stream->write(value_tag) || !stream->write(text) || !stream->finish()) return std::nullopt;
  return sealed;
}

std::optional<std::string> open_value(std::string_view stored, const std::vector<std::string>& passphrases) {
  for (const auto& passphrase : passphrases) {
    auto plain = open_salted(stored, passphrase);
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
    // The lead byte gives the UTF-8 length; only four-byte characters take two UTF-16 units.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t width = len == 4 ? 2 : 1;
    // With 23 units kept, a four-byte character would make 25, so U+FFFD takes the last place; at
    // exactly 24 nothing is added.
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
  // XOR undoes itself, so applying the repeating key again restores the identifier.
  for (std::size_t i = 0; i < bytes->size(); ++i) (*bytes)[i] = static_cast<char>((*bytes)[i] ^ key[i % key.size()]);
  return lossy_utf8(*bytes);
}

std::vector<std::string> value_passphrases(std::string_view scrambled_device_id) {
  const std::string id = unscramble_device_id(scrambled_device_id);
  if (id.empty()) return {build::default_value_passphrase};
  return {device_passphrase(id), build::default_value_passphrase};
}

}  // namespace qorv::store
