/*
 * Encrypts a stream of plain text with AES-256-CBC into base64 of "Salted__", an 8-byte salt and
 * the ciphertext, and reads such a text back whole. open() draws the salt and derives key and IV;
 * then come any number of write() calls and one finish(), without which the tail never reaches the
 * sink. All output passes through emit, which holds bytes back in pending_ until they can be
 * encoded. A failure clears ok_, and later writes then do nothing.
 */
#include "store/salted_cipher.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "support/base64.hpp"

namespace qorv::store {
namespace {

constexpr std::size_t chunk = std::size_t{48} * 1024;  // a multiple of 3, so each piece encodes alone

}  // namespace

void SaltedStream::CtxFree::operator()(evp_cipher_ctx_st* ctx) const { EVP_CIPHER_CTX_free(ctx); }

SaltedStream::SaltedStream(evp_cipher_ctx_st* ctx, Sink sink) : ctx_(ctx), sink_(std::move(sink)) {}
SaltedStream::SaltedStream(SaltedStream&&) noexcept = default;
SaltedStream& SaltedStream::operator=(SaltedStream&&) noexcept = default;
SaltedStream::~SaltedStream() = default;

std::optional<SaltedStream> SaltedStream::open(std::string_view passphrase, Sink sink) {
  std::array<unsigned char, 8> salt{};
  unsigned char key[32], iv[16];
  // EVP_BytesToKey answers the key length, 32 for this cipher, and 0 on failure.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
      EVP_BytesToKey(EVP_aes_256_cbc(), EVP_md5(), salt.data(),
                     reinterpret_cast<const unsigned char*>(passphrase.data()), static_cast<int>(passphrase.size()), 1,
                     key, iv) != 32) {
    return std::nullopt;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Owns the context from here on, so the early returns below free it.
  SaltedStream stream(ctx, std::move(sink));
  if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv) != 1) return std::nullopt;
  std::string head = "Salted__";
  head.append(reinterpret_cast<const char*>(salt.data()), salt.size());
  // These 16 bytes are below one chunk, so they only wait in pending_; the sink is first called
  // from write or finish.
  if (!stream.emit(head, false)) return std::nullopt;
  return stream;
}

bool SaltedStream::emit(std::string_view bytes, bool last) {
  pending_.append(bytes);
  // Base64 turns 3 bytes into 4 characters, so before the end only whole groups are encoded, or
  // "=" padding would land mid-text. The header and a first full chunk make 49168 bytes: 49167 are
  // encoded to 65556 characters and 1 waits.
  const std::size_t whole = last ? pending_.size() : pending_.size() / 3 * 3;
  if (whole == 0 || (!last && whole < chunk)) return true;
  // One more than the text needs, for the NUL that EVP_EncodeBlock appends.
  buffer_.resize(4 * ((whole + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(buffer_.data()),
                                reinterpret_cast<const unsigned char*>(pending_.data()), static_cast<int>(whole));
  pending_.erase(0, whole);
  ok_ = ok_ && sink_(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
  return ok_;
}

bool SaltedStream::write(std::string_view plain) {
  while (ok_ && !plain.empty()) {
    const std::size_t take = std::min(plain.size(), chunk);
    // The cipher may also release bytes held from the previous call, so the output can exceed the
    // input by less than one block.
    std::string out(take + 16, '\0');
    int written = 0;
    if (EVP_EncryptUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(take)) != 1) {
      ok_ = false;
      break;
    }
    out.resize(static_cast<std::size_t>(written));
    emit(out, false);
    plain.remove_prefix(take);
  }
  return ok_;
}

bool SaltedStream::finish() {
  if (!ok_) return false;
  // Padding always adds 1 to 16 bytes, so even empty input ends in a full block.
  std::string out(16, '\0');
  int written = 0;
  if (EVP_EncryptFinal_ex(ctx_.get(), reinterpret_cast<unsigned char*>(out.data()), &written) != 1) return ok_ = false;
  out.resize(static_cast<std::size_t>(written));
  return emit(out, true);
}

// Nothing comes back for bad base64, a wrong header or a failed decryption. The smallest valid
// input is 32 bytes: the 16-byte header and one block of ciphertext.
std::optional<std::string> open_salted(std::string_view stored, std::string_view passphrase) {
  const auto bytes = decode_base64(stored);
  constexpr std::string_view magic = "Salted__";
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
  // The update holds back the last block so the final call can strip its padding. For 20 bytes of
  // plain text the body is 32: the update writes 16, the final call 4. A wrong passphrase usually
  // shows there as bad padding.
  std::string plain(body.size() + 16, '\0');
  int written = 0, last = 0;
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  if (EVP_DecryptUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(body.data()),
                        static_cast<int>(body.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
    return std::nullopt;
  }
  plain.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
  return plain;
}

}  // namespace qorv::store
