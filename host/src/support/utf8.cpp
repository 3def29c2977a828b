/*
 * Checks, repairs and trims UTF-8 without help from a locale. The public functions all walk the
 * text through sequence_length, which measures one valid sequence or reports how many bad bytes to
 * step over, so they agree on what counts as valid. Trimming also decodes characters, but only
 * once their length is confirmed.
 */
#include "support/utf8.hpp"

#include <cstdint>

namespace qorv {
namespace {

// Length of the valid sequence starting at bytes[i], or 0 when it is invalid.
// When invalid, *bad_len receives how many bytes form the maximal invalid subpart.
std::size_t sequence_length(std::string_view bytes, std::size_t i, std::size_t* bad_len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char c = b(i);
  *bad_len = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // The narrower second byte shuts out overlong forms, surrogates and values above U+10FFFF. ED
    // A0 80 would be U+D800: A0 is over hi, so the answer is 0 with *bad_len at 1.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // Input that ends too early is invalid: E2 82 alone leaves *bad_len at 2.
    if (i + k >= bytes.size()) return 0;
    const unsigned char cc = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) return 0;
    *bad_len = k + 1;
  }
  return need + 1;
}

// len must be a nonzero answer of sequence_length, as nothing is checked here.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  switch (len) {
    case 1: return b(i);
    case 2: return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
    case 3: return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    default: return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i, &bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i, &bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop advances; the byte that broke the sequence is examined
      // again as a possible start.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t bad = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t n = sequence_length(text, begin, &bad);
    if (n == 0 || !is_unicode_space(decode_at(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const std::size_t n = sequence_length(text, start, &bad);
    // n must reach exactly to end. A stray continuation byte or a broken tail gives 0 or another
    // length and stops the trim before decoding.
    if (n != end - start || !is_unicode_space(decode_at(text, start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace qorv
