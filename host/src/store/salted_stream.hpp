#pragma once
// The passphrase format written as a stream: Base64 of "Salted__", the salt and AES-256-CBC cipher
// text, handed to a sink piece by piece, so a year of records is never whole in memory.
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

}  // namespace qorv::store
