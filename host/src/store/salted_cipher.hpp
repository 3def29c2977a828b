#pragma once
// The passphrase format: Base64 of "Salted__", an 8-byte salt and AES-256-CBC cipher text, key and IV
// from EVP_BytesToKey (MD5, one round). Written as a stream, handed to a sink piece by piece, so a
// year of records is never whole in memory.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_cipher_ctx_st;

namespace qorv::store {

class SaltedStream {
 public:
  using Sink = std::function<bool(std::string_view base64)>;

  // Nullopt when the random source or the cipher cannot start.
  static std::optional<SaltedStream> open(std::string_view passphrase, Sink sink);

  SaltedStream(SaltedStream&&) noexcept;
  SaltedStream& operator=(SaltedStream&&) noexcept;
  ~SaltedStream();

  // False once the cipher or the sink has failed; later writes do nothing.
  bool write(std::string_view plain);
  // Pads, flushes and ends the Base64 text; false when anything on the way failed.
  bool finish();

 private:
  SaltedStream(evp_cipher_ctx_st* ctx, Sink sink);
  bool emit(std::string_view bytes, bool last);

  struct CtxFree {
    void operator()(evp_cipher_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_cipher_ctx_st, CtxFree> ctx_;
  Sink sink_;
  std::string pending_;  // cipher bytes not yet a multiple of 3
  std::string buffer_;
  bool ok_ = true;
};

// The plaintext bytes, or nullopt for anything that does not open (bad Base64, no "Salted__",
// wrong passphrase, bad padding).
std::optional<std::string> open_salted(std::string_view stored, std::string_view passphrase);

}  // namespace qorv::store
