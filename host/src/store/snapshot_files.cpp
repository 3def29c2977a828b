/*
 * Writes the store out as one JSON object under two layers of encryption, without building the
 * whole text in memory. Plain pieces go into the outer stream, whose Base64 goes to the file
 * writer; a list also runs through an inner stream, whose Base64 is in turn plain text for the
 * outer one. Keys come before lists, and both share one flag that places the commas. A false
 * answer at any step travels up to the file writer, which then leaves the old file in place.
 */
#include "store/snapshot_files.hpp"

#include <nlohmann/json.hpp>

#include "build_settings.hpp"
#include "store/salted_cipher.hpp"

namespace qorv::store {
namespace {

using Put = std::function<bool(std::string_view)>;

std::string json_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// `"key":"<value cipher over [records]>"`: the list sealed as it is read, never whole in memory.
bool put_list(const RecordStore& store, RecordKind kind, const std::string& passphrase, const Put& put, bool& first) {
  auto count = store.count(kind);
  if (!count) return false;
  // An empty list writes no member at all, so `first` must stay unchanged for the next one.
  if (*count == 0) return true;
  if (!put((first ? "" : ",") + json_string(record_list_key(kind)) + ":\"")) return false;
  first = false;
  auto inner = SaltedStream::open(passphrase, put);  // Base64 needs no escaping inside a JSON string
  if (!inner || !inner->write("ZQ1:[")) return false;
  bool leading = true;
  bool ok = true;
  auto visited = store.visit_records(kind, std::nullopt, [&](std::string_view json) {
    ok = inner->write(leading ? "" : ",") && inner->write(json);
    leading = false;
    return ok;
  });
  // finish() still hands its last Base64 to `put`, so the closing quote has to come after it.
  return visited && ok && inner->write("]") && inner->finish() && put("\"");
}

}  // namespace

Status write_database_file(const RecordStore& store, const std::filesystem::path& file) {
  auto keys = store.keys("zq");
  if (!keys) return std::unexpected(keys.error());
  const std::string passphrase = store.passphrases().front();
  std::string failure;
  auto written = write_file_atomic_streamed(file, [&](const Put& put_file) {
    auto outer = SaltedStream::open(build::db_passphrase, put_file);
    if (!outer) return false;
    const Put put = [&](std::string_view piece) { return outer->write(piece); };
    bool first = true;
    if (!put("{")) return false;
    for (const auto& key : *keys) {
      auto value = store.get_key(key);
      if (!value) {
        failure = value.error();
        return false;
      }
      if (!*value || (*value)->empty()) continue;
      if (!put((first ? "" : ",") + json_string(key) + ":" + json_string(**value))) return false;
      first = false;
    }
    for (const RecordKind kind : all_record_kinds) {
      if (!put_list(store, kind, passphrase, put, first)) return false;
    }
    return put("}") && outer->finish();
  });
  // The callback can only answer false, so `failure` carries the store's own error text out of it.
  if (!written && !failure.empty()) return std::unexpected(failure);
  return written;
}

}  // namespace qorv::store
