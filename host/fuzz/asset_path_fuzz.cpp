// The path rules of the app:// scheme and of --serve over a small table: every answer is one of the
// table's files, found through one of the four candidates, and every HTTP answer is well formed.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "assets/serve.hpp"
#include "sandbox.hpp"

namespace {

using qorv::assets::Asset;
using qorv::fuzz::violated;

struct Table {
  std::vector<std::string> paths = {"/404.html",           "/admin/index.html", "/assets/app.js",
                                    "/contact/index.html", "/index.html",       "/manifest.webmanifest"};
  std::vector<std::string> bodies, packed;
  std::vector<Asset> assets;
  Table() {
    for (const auto& path : paths) {
      bodies.push_back("body of " + path);
      uLongf size = compressBound(static_cast<uLong>(bodies.back().size()));
      std::string out(size, '\0');
      compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bodies.back().data()),
               static_cast<uLong>(bodies.back().size()));
      out.resize(size);
      packed.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      assets.push_back({paths[i], qorv::assets::mime_for(paths[i]),
                        reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size(), bodies[i].size()});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Table table;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string path = qorv::assets::request_path(input);
  if (path.empty() || path.front() != '/') violated("a request path that does not start at the root");
  const Asset* found = qorv::assets::find(table.assets, input);
  if (!found) violated("nothing found although the table has a start page");
  if (found < table.assets.data() || found >= table.assets.data() + table.assets.size())
    violated("an answer outside the table");
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::array candidates{trimmed, trimmed + ".html", trimmed + "/index.html", std::string("/index.html")};
  if (std::find(candidates.begin(), candidates.end(), found->path) == candidates.end()) {
    violated("served " + std::string(found->path) + " for " + path);
  }
  const auto response = qorv::assets::resolve(table.assets, input);
  if (!response || response->body != "body of " + std::string(found->path)) violated("the wrong body was served");

  // The same text as the head of an HTTP request to the browser-mode server.
  const auto answer = qorv::assets::answer_request(table.assets, input, "127.0.0.1:8765");
  if (!answer.bytes.starts_with("HTTP/1.1 ")) violated("an answer that is not HTTP/1.1");
  if (answer.bytes.find("\r\n\r\n") == std::string::npos) violated("an answer without the end of its head");
  if (answer.bytes.starts_with("HTTP/1.1 200") &&
      answer.bytes.find(std::string("Content-Security-Policy: ") +
                        std::string(qorv::assets::content_security_policy)) == std::string::npos) {
    violated("a page served without its policy");
  }
  // Only a request naming the served address gets a page (a rebound name is refused).
  if (answer.bytes.starts_with("HTTP/1.1 200") && input.find("127.0.0.1:8765") == std::string_view::npos) {
    violated("a page served to a request for another host");
  }
  return 0;
}
