// The strict Base64 decoder: whatever it accepts encodes back to the same text, and whatever bytes
// are encoded decode back to themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "sandbox.hpp"
#include "support/base64.hpp"

namespace {

// Checks the decoder from both ends against an independent encoder. The input is first taken as
// Base64 text: if it decodes, encoding the bytes must give exactly that text, and if not, the
// error must hold a reason. It is then taken as raw bytes, encoded here and decoded again, so each
// input exercises the accepting path.
std::string encode(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                   std::uint8_t(bytes[i + 2]);
    // Unsigned casts above keep bytes from 0x80 up from sign-extending over their neighbours.
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
  }
  // One byte left: "M" is 77, giving indices 19 and 16, so "TQ==".
  if (bytes.size() - i == 1) {
    const auto n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto decoded = qorv::decode_base64(input)) {
    // Comparing text catches stray low bits: "TR==" also carries "M" but encodes back to "TQ==".
    if (encode(*decoded) != input) qorv::fuzz::violated("accepted a text that is not the encoding of its bytes");
  } else if (decoded.error().empty()) {
    qorv::fuzz::violated("refused without a reason");
  }
  const auto back = qorv::decode_base64(encode(input));
  if (!back || *back != input) qorv::fuzz::violated("bytes did not survive encoding and decoding");
  return 0;
}
