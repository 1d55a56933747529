#pragma once
// The stored price lines of bills, read the way the lenient reader of records
// reads them, without building the document: a year's report reads a hundred
// thousand of them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "floor/pricing.h"

namespace vt::backoffice {

// Reads many texts one after another, reusing its buffers; one per thread.
class PriceLinesReader {
 public:
  PriceLinesReader();
  ~PriceLinesReader();
  PriceLinesReader(const PriceLinesReader&) = delete;
  PriceLinesReader& operator=(const PriceLinesReader&) = delete;

  // A field of the wrong kind reads as its zero, and a text that does not
  // parse, is too deep or is not a list gives none. Clears out first.
  void read(std::string_view text, std::vector<floor::Line>& out);
  // The fast path alone: false where the careful reader would decide.
  bool readFast(std::string_view text, std::vector<floor::Line>& out);

 private:
  struct Fast;
  std::unique_ptr<Fast> fast_;
};

// The same, for one text.
std::vector<floor::Line> storedLines(const std::string& text);

}  // namespace vt::backoffice
