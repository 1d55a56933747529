// Compresses the built client's text files once, at build time, so the server
// hands out stored bytes instead of compressing on every request:
//   vt_precompress OUT ROOT FILE...
// For each FILE under ROOT whose type compresses (text, script, style, SVG,
// JSON), writes OUT/<path under ROOT>.br and OUT/<path under ROOT>.gz, each
// only when it is smaller than the file itself. The output depends on the
// input bytes alone (no names or times in the gzip header), so a rebuild
// embeds the same bytes.
#include <brotli/encode.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Fonts and images are compressed already; another pass only costs time.
bool compresses(const fs::path& p) {
  static constexpr std::string_view kExts[] = {".html", ".js", ".css", ".svg", ".json", ".txt", ".webmanifest"};
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto k : kExts)
    if (ext == k) return true;
  return false;
}

std::optional<std::string> brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

// windowBits 15 + 16 asks zlib for the gzip wrapper; its header then carries
// no name and a zero time.
std::optional<std::string> gzip(const std::string& in) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  size_t size = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool writeFile(const fs::path& p, const std::string& data) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: vt_precompress OUT ROOT FILE...\n";
    return 2;
  }
  fs::path out = argv[1];
  fs::path root = fs::absolute(argv[2]).lexically_normal();
  for (int i = 3; i < argc; ++i) {
    fs::path file = fs::absolute(argv[i]).lexically_normal();
    fs::path rel = file.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") {
      std::cerr << "vt_precompress: " << file << " is not under " << root << "\n";
      return 1;
    }
    if (!compresses(file)) continue;
    auto data = readFile(file);
    if (!data) {
      std::cerr << "vt_precompress: cannot read " << file << "\n";
      return 1;
    }
    struct Form {
      const char* ext;
      std::optional<std::string> (*make)(const std::string&);
    };
    for (const Form& form : {Form{".br", brotli}, Form{".gz", gzip}}) {
      auto packed = form.make(*data);
      if (!packed) {
        std::cerr << "vt_precompress: cannot compress " << file << "\n";
        return 1;
      }
      if (packed->size() >= data->size()) continue;
      fs::path target = out / rel;
      target += form.ext;
      if (!writeFile(target, *packed)) {
        std::cerr << "vt_precompress: cannot write " << target << "\n";
        return 1;
      }
    }
  }
  return 0;
}
