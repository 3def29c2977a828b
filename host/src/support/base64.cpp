/*
 * Decodes strict Base64 into bytes, or answers with the reason for refusing it. Symbols, the place
 * of "=" and the length are all checked before the first byte is produced, so the decoding loop
 * can use table entries without testing for -1. Only the spare bits of the last symbol are checked
 * after it.
 */
#include "support/base64.hpp"

#include <array>
#include <cstdint>

namespace qorv {
namespace {

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  t.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return t;
}
constexpr auto table = make_table();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + " at offset " + std::to_string(offset);
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=') --data_len;
  // A foreign character is the likelier fault than a misplaced "=", so it is reported first.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (table[c] < 0 && c != '=') return std::unexpected(symbol_error("invalid Base64 symbol", c, i));
  }
  if (const std::size_t pad = text.find('='); pad < data_len) {
    return std::unexpected(symbol_error("invalid Base64 symbol", '=', pad));
  }
  const std::size_t padding = text.size() - data_len;
  // One symbol left over carries six bits, too few for a byte, so no padding could complete it.
  if (data_len % 4 == 1 && padding == 0) {
    return std::unexpected("invalid Base64 input length " + std::to_string(text.size()));
  }
  if (data_len % 4 == 1 || text.size() % 4 != 0 || padding != (4 - data_len % 4) % 4)
    return std::unexpected("invalid Base64 padding");

  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    // For "TWE=", T and W give 19 and 22, so `acc` is 1238 with 12 bits; shifting by 4 yields 77,
    // "M". Older bits overflow out of `acc` harmlessly, since they are already written.
    acc = (acc << 6) | static_cast<std::uint32_t>(table[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Bits of the last symbol that carry no data must be zero, so each byte string has one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "TWF=" ends here: F is 5, and its two spare low bits are 01.
    const auto last = static_cast<unsigned char>(text[data_len - 1]);
    return std::unexpected(symbol_error("invalid last Base64 symbol", last, data_len - 1));
  }
  return out;
}

}  // namespace qorv
