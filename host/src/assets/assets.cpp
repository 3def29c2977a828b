/*
 * Turns a request target into a decompressed file with its MIME type. resolve drives the path:
 * find normalises the target through request_path and tries up to four names in the table, then
 * inflate unpacks the entry found. The functions keep no state, and entries are returned as
 * pointers into the caller's table, which must outlive them.
 */
#include "assets/assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <zlib.h>

namespace qorv::assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Binary search, so the table must be sorted by path in plain byte order; an unsorted one would
// hide entries that exist.
const Asset* exact(std::span<const Asset> table, std::string_view path) {
  auto it =
      std::lower_bound(table.begin(), table.end(), path, [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

std::string request_path(std::string_view target) {
  // Absolute-form targets ("app://localhost/x") carry the path after the authority.
  if (auto scheme = target.find("://"); scheme != std::string_view::npos && scheme < target.find('/')) {
    auto slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  // Cut before decoding, so an escaped "%3F" stays part of the path as a literal question mark.
  target = target.substr(0, target.find_first_of("?#"));
  std::string path;
  path.reserve(target.size() + 1);
  if (target.empty() || target.front() != '/') path.push_back('/');
  for (std::size_t i = 0; i < target.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space. An incomplete or non-hex escape is copied as it
    // stands, and decoding runs once: "%2541" yields "%41".
    if (target[i] == '%' && i + 2 < target.size()) {
      int hi = hex_value(target[i + 1]), lo = hex_value(target[i + 2]);
      if (hi >= 0 && lo >= 0) {
        path.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    path.push_back(target[i]);
  }
  return path;
}

const Asset* find(std::span<const Asset> table, std::string_view target) {
  std::string path = request_path(target);
  // "/admin/" means the same folder as "/admin".
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Order decides: an exact file wins over a page or folder of the same name, and an unknown path
  // falls back to the start page.
  const std::array candidates{path, path + ".html", path + "/index.html", std::string("/index.html")};
  for (const auto& candidate : candidates)
    if (const Asset* asset = exact(table, candidate)) return asset;
  return nullptr;
}

std::optional<std::string> inflate(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  uLongf out_size = static_cast<uLongf>(out.size());
  // The recorded size fixes the buffer, so data that unpacks to more or fewer bytes counts as
  // damaged.
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size, asset.data, static_cast<uLong>(asset.size)) != Z_OK ||
      out_size != asset.raw_size)
    return std::nullopt;
  return out;
}

std::optional<Response> resolve(std::span<const Asset> table, std::string_view target) {
  const Asset* asset = find(table, target);
  if (!asset) return std::nullopt;
  auto body = inflate(*asset);
  if (!body) return std::nullopt;
  return Response{asset->mime, std::move(*body)};
}

std::string_view mime_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  // Matching is case-sensitive: ".HTML" gets the binary default.
  for (const auto& [ext, mime] : types)
    if (path.size() > ext.size() && path.ends_with(ext)) return mime;
  return "application/octet-stream";
}

}  // namespace qorv::assets
