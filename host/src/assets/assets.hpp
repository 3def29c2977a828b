#pragma once
// The interface's files, compiled into the executable, and the rules that map a request path onto them.
// No GTK here: the window's app:// scheme and the browser-mode server both answer through `resolve`.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qorv::assets {

// One compiled-in file, zlib-compressed.
struct Asset {
  std::string_view path;  // from the site root, e.g. "/admin/index.html"
  std::string_view mime;
  const unsigned char* data;
  std::size_t size;      // compressed
  std::size_t raw_size;  // decompressed
};

// Every response carries this policy.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: https:; font-src 'self' data:";

// The table generated from the built interface, sorted by path.
std::span<const Asset> compiled_table();

// The path part of a request target: query and fragment dropped, percent escapes decoded.
std::string request_path(std::string_view target);

// The entry for a request path: the path, path + ".html", path + "/index.html", lastly "/index.html".
const Asset* find(std::span<const Asset> table, std::string_view target);

// The decompressed bytes of an entry, or nothing when the entry is damaged.
std::optional<std::string> inflate(const Asset& asset);

struct Response {
  std::string_view mime;
  std::string body;
};

// find + inflate; nothing when the table has no start page or the entry is damaged.
std::optional<Response> resolve(std::span<const Asset> table, std::string_view target);

// The MIME type the generator records for a file name.
std::string_view mime_for(std::string_view path);

}  // namespace qorv::assets
