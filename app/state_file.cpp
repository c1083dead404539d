/*
 * Turns the records of one folder into text and back. The text is a header line with the version,
 * then one line per record with its fields between tabs, names escaped so that neither a tab nor a
 * newline in them can split a record. Reading is all or nothing: the first line that fails a check
 * empties the map. The order of the fields is fixed in both parseRecord and formatStateFile, so a
 * change to one needs the other and kFields.
 */
#include "app/state_file.h"

#include <charconv>
#include <cstdio>
#include <system_error>
#include <vector>

#include "convert/output_name.h"
#include "platform/png_entries.h"

namespace maskpair {
namespace {

constexpr std::string_view kMagic = "maskpair-state 1 ";
constexpr std::size_t kFields = 11;

// Names are written with every control byte, tab and percent sign as %XX, so that a
// record is one line whatever its names hold.
std::string escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would be negative and pass as control bytes without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '%') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

// Lower case gives -1, since escaped writes only upper case.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescaped(std::string_view text, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    // In "%4" at index 0, 0 + 2 reaches the size 2, so a digit is lacking; "%41" has size 3 and
    // passes.
    if (i + 2 >= text.size()) return false;  // a percent sign cut short
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// A bare name of a folder's entry: never a path, never "." or "..", never empty.
bool isBareName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

template <typename Number>
bool number(std::string_view text, Number& value, int base = 10) {
  // from_chars stops at the first character that does not fit, so "12x" reads as 12; only the
  // check of read.ptr refuses it. A value too large for Number sets read.ec.
  const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return read.ec == std::errc() && read.ptr == text.data() + text.size() && !text.empty();
}

bool parseRecord(std::string_view line, OutputRecords& records) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    // Two tabs in a row give an empty field, which is kept, so that the later fields do not move
    // up.
    fields.push_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (fields.size() != kFields) return false;
  std::string source;
  OutputRecord record;
  if (!unescaped(fields[0], source) || !unescaped(fields[1], record.output)) return false;
  // Checked once decoded, so that a slash written as %2F is caught too. The output must be the
  // name derived from the source, so a record cannot point at another file.
  if (!isBareName(source) || record.output != makeOutputName(source)) return false;
  record.source.present = record.written.present = true;
  if (!number(fields[2], record.source.size) || !number(fields[3], record.source.modified) ||
      !number(fields[4], record.source.changed) || !number(fields[5], record.source.identity) ||
      !number(fields[6], record.sourceHash, 16) || !number(fields[7], record.written.size) ||
      !number(fields[8], record.written.modified) || !number(fields[9], record.written.identity) ||
      !number(fields[10], record.recordedAt)) {
    return false;
  }
  return records.emplace(std::move(source), std::move(record)).second;  // a name twice is no file of ours
}

}  // namespace

bool parseStateFile(std::string_view bytes, std::string_view version, OutputRecords& records) {
  records.clear();
  const std::size_t headerEnd = bytes.find('\n');
  if (headerEnd == std::string_view::npos || bytes.size() > kMaxStateFileBytes ||
      bytes.substr(0, headerEnd) != std::string(kMagic) + std::string(version) || bytes.back() != '\n') {
    return false;
  }
  for (std::size_t start = headerEnd + 1; start < bytes.size();) {
    // A newline is always found, as the last byte is known to be one; without that, end + 1 would
    // wrap to 0 and the loop would start over.
    const std::size_t end = bytes.find('\n', start);
    if (records.size() == kMaxStateRecords || !parseRecord(bytes.substr(start, end - start), records)) {
      records.clear();
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string formatStateFile(const OutputRecords& records, std::string_view version) {
  std::string out = std::string(kMagic) + std::string(version) + "\n";
  for (const auto& [source, record] : records) {
    // Sixteen digits and the closing null: a hash of 255 is written as 00000000000000ff.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(record.sourceHash));
    out += escaped(source) + '\t' + escaped(record.output) + '\t' + std::to_string(record.source.size) +
           '\t' + std::to_string(record.source.modified) + '\t' + std::to_string(record.source.changed) +
           '\t' + std::to_string(record.source.identity) + '\t' + hash + '\t' +
           std::to_string(record.written.size) + '\t' + std::to_string(record.written.modified) + '\t' +
           std::to_string(record.written.identity) + '\t' + std::to_string(record.recordedAt) + '\n';
  }
  return out;
}

}  // namespace maskpair
