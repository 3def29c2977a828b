#pragma once
// The database file written from the store, piece by piece: the mirror snapshot (every "zq" key with
// its stored text, each list as one value-cipher text of the whole list, newest first) under the
// database passphrase, in the format earlier builds wrote and read.
#include <filesystem>

#include "store/record_store.hpp"
#include "support/files.hpp"

namespace qorv::store {

Status write_database_file(const RecordStore& store, const std::filesystem::path& file);

}  // namespace qorv::store
