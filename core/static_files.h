#pragma once
// The web client's files: built into the executable from webdist/, or read from
// the -web folder.
#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

namespace vt {

// One file of the built-in client, as the build embeds it.
struct EmbeddedFile {
  std::string_view path;  // relative to the client's root, e.g. "assets/index-abc.js"
  std::string_view type;  // Content-Type
  std::string_view etag;  // quoted entity tag
  std::string_view data;
};

// The table the build generates from webdist/.
const EmbeddedFile* embeddedFiles(size_t* count);

using StaticHandler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Answers the regular file at path as the client's own files are answered:
// its ETag and Last-Modified, 304 for a fresh copy, byte ranges, and the body
// read from the open file as it is written out. False, with nothing set, when
// path names no regular file that can be opened.
bool answerDiskFile(const httplib::Request& req, httplib::Response& res, const std::string& path,
                    const std::string& type);

// The handler of every path outside /api/: webDir empty serves the built-in
// files, else the folder on disk. Building it cannot fail.
StaticHandler staticHandler(const std::string& webDir);

}  // namespace vt
