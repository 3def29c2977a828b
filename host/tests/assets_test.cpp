/*
 * Tests path lookup, decompression and media types of the asset table. The fixture compresses each
 * body with zlib and keeps the entries sorted by path; the cases then send request targets through
 * find, which picks an entry, and resolve, which answers the inflated body with its type. Unknown
 * targets fall back to /index.html when the table has it.
 */
#include "assets/assets.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

using qorv::assets::Asset;

namespace {

// A small table built like the generated one: compressed, sorted by path.
struct Fixture {
  // Owns the bytes that the table's data pointers refer to. A deque leaves its elements in place
  // on push_back; a growing vector would move the strings, and short ones keep their bytes inside
  // the object.
  std::deque<std::string> packed;
  std::vector<Asset> table;

  Fixture& add(std::string_view path, const std::string& body) {
    uLongf size = compressBound(body.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()), body.size(), 9);
    // compress2 has replaced the upper bound in size with the length really written.
    out.resize(size);
    packed.push_back(std::move(out));
    table.push_back({path, qorv::assets::mime_for(path), reinterpret_cast<const unsigned char*>(packed.back().data()),
                     packed.back().size(), body.size()});
    // Sorting after each add lets a test extend a filled table, as the big.css case does.
    std::sort(table.begin(), table.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
    return *this;
  }
};

Fixture site() {
  Fixture f;
  f.add("/index.html", "start")
      .add("/admin/index.html", "admin")
      .add("/contact/index.html", "contact")
      .add("/404.html", "missing")
      .add("/about.html", "about file")
      .add("/about/index.html", "about folder")
      .add("/assets/main-1.js", "js")
      .add("/a b.txt", "spaced");
  // A move hands over the deque's storage, so the pointers stay good; a copied Fixture would still
  // point into the old one.
  return f;
}

}  // namespace

TEST(AssetLookup, PathRules) {
  Fixture f = site();
  // Scheme, host, query and fragment do not take part in the match: "/admin?tab=prices#x" counts
  // as /admin, which ends at /admin/index.html.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/admin", "/admin/index.html"},
      {"/admin/", "/admin/index.html"},
      {"/admin?tab=prices#x", "/admin/index.html"},
      {"/contact", "/contact/index.html"},
      {"/404", "/404.html"},
      {"/about", "/about.html"},  // path + ".html" comes before path + "/index.html"
      {"/assets/main-1.js?v=2", "/assets/main-1.js"},
      {"/a%20b.txt", "/a b.txt"},
      {"app://localhost/admin", "/admin/index.html"},
      {"app://localhost", "/index.html"},
      {"/nowhere", "/index.html"},
      {"/admin/nowhere", "/index.html"},
      {"/ADMIN", "/index.html"},  // paths are case-sensitive
      {"/../admin/index.html", "/index.html"},
      {"", "/index.html"},
  };
  for (const auto& [target, expected] : cases) {
    const Asset* asset = qorv::assets::find(f.table, target);
    ASSERT_NE(asset, nullptr) << target;
    EXPECT_EQ(asset->path, expected) << target;
  }
}

TEST(AssetLookup, ResolveInflatesWithTheRecordedType) {
  Fixture f = site();
  // Equal bytes shrink to a tiny fraction, so the output has to be far larger than the packed
  // data.
  std::string big(200000, 'x');
  f.add("/assets/big.css", big);
  auto css = qorv::assets::resolve(f.table, "/assets/big.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->body, big);
  EXPECT_EQ(css->mime, "text/css; charset=utf-8");

  auto admin = qorv::assets::resolve(f.table, "/admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->body, "admin");
  EXPECT_EQ(admin->mime, "text/html; charset=utf-8");
}

TEST(AssetLookup, NoStartPageOrDamagedEntryGivesNothing) {
  Fixture f;
  f.add("/admin/index.html", "admin");
  EXPECT_EQ(qorv::assets::find(f.table, "/nowhere"), nullptr);
  EXPECT_TRUE(qorv::assets::resolve(f.table, "/admin"));

  // Only the copy is damaged: its four bytes are no zlib stream, so inflate must answer nothing.
  Asset damaged = f.table[0];
  static const unsigned char junk[] = {1, 2, 3, 4};
  damaged.data = junk;
  damaged.size = sizeof junk;
  EXPECT_FALSE(qorv::assets::inflate(damaged));
}

TEST(AssetLookup, MimeTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/x.js", "text/javascript; charset=utf-8"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/icon.svg", "image/svg+xml"},
      {"/assets/inter.woff2", "font/woff2"},
      {"/assets/inter.woff", "font/woff"},
      {"/LICENSE", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(qorv::assets::mime_for(path), mime) << path;
}
