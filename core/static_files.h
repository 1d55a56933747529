#pragma once
// The web client's files: built into the executable from webdist/, or read from
// the -web folder.
#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>

namespace vt {

// A compressed form of an embedded file, made once at build time
// (tools/precompress.cpp). Empty data when the file has no such form.
struct EmbeddedForm {
  std::string_view data;
  std::string_view etag;  // quoted, of this form's own bytes
};

// One file of the built-in client, as the build embeds it.
struct EmbeddedFile {
  std::string_view path;  // relative to the client's root, e.g. "assets/index-abc.js"
  std::string_view type;  // Content-Type
  std::string_view etag;  // quoted entity tag
  std::string_view data;
  EmbeddedForm br;    // Content-Encoding "br"
  EmbeddedForm gzip;  // Content-Encoding "gzip"
};

// The table the build generates from webdist/.
const EmbeddedFile* embeddedFiles(size_t* count);

// Whether an Accept-Encoding header allows a content coding: listed, or
// covered by "*", with a weight above 0. Codings compare without case.
bool acceptsCoding(std::string_view acceptEncoding, std::string_view coding);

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
