/*
 * Turns a text listing back into program bytes, one line at a time. Assemble splits the listing
 * into lines, skips blank and '#' lines, and hands each remaining line to AssembleLine.
 * AssembleLine uses a LineParser cursor to read the operation name and its name=value operands,
 * checks them against the opcode table, and encodes them with EncodeRecord. A trailing cut-short
 * note truncates the encoded record, and Assemble then refuses any later record. The first error
 * stops assembly, clears the bytes, and reports the line number counted over every line of the
 * listing.
 */
#include "program/assembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>

#include "program/opcodes.h"
#include "program/quote.h"

namespace qgen {
namespace {

// Hexadecimal accepts either letter case; any other base is treated as decimal.
bool IsDigit(char c, int base) {
  return base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9';
}

// Only valid for a character that IsDigit already accepted in base 16: OR-ing 0x20 lowercases a
// letter, so 'B' and 'b' both give 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A cursor over one line. Every reader skips spaces and tabs first; when Number or Consume fails,
// the position has moved only past those spaces.
class LineParser {
 public:
  explicit LineParser(std::string_view line) : s_(line) {}

  // Only spaces and tabs count here, while Word and Token stop at any isspace character.
  void SkipSpace() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipSpace();
    return pos_ >= s_.size();
  }
  // Returns '\0' at the end, so callers can compare without a bounds check.
  char Peek() { return AtEnd() ? '\0' : s_[pos_]; }
  std::string_view Rest() { return s_.substr(pos_); }

  // A run of characters up to white space or '='.
  std::string_view Word() {
    // Returns an empty view when the next character is '=' or the line has ended.
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) && s_[pos_] != '=')
      ++pos_;
    return s_.substr(start, pos_ - start);
  }

  bool Consume(char c) {
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // A decimal or 0x-hexadecimal number with at most one sign, directly
  // before its digits ("-5", "+0x10"; never "--5", "+-5" or "0x-5"), ending
  // at white space, ';' or the end of the line.
  std::optional<int64_t> Number() {
    SkipSpace();
    size_t p = pos_;
    bool negative = false;
    // Only one sign is taken. A second sign, or a sign after 0x, fails the first-digit check
    // below.
    if (p < s_.size() && (s_[p] == '-' || s_[p] == '+')) negative = s_[p++] == '-';
    int base = 10;
    if (s_.substr(p, 2) == "0x" || s_.substr(p, 2) == "0X") {
      base = 16;
      p += 2;
    }
    // Also rejects "0x" with no hexadecimal digit after it.
    if (p >= s_.size() || !IsDigit(s_[p], base)) return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s_.data() + p, s_.data() + s_.size(), magnitude, base);
    // The magnitude is capped at INT64_MAX so negating it cannot overflow; for example "+0x10"
    // gives 16 and "-5" gives -5.
    if (ec != std::errc() || magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    p = static_cast<size_t>(end - s_.data());
    // A number joined to other characters, such as "5x" or "12=3", is rejected, and the position
    // stays before it.
    if (p < s_.size() && !std::isspace(static_cast<unsigned char>(s_[p])) && s_[p] != ';') return std::nullopt;
    pos_ = p;
    const int64_t value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
  }

  // The characters up to the next white space, for a message.
  std::string_view Token() {
    SkipSpace();
    // The position is not moved past the token, so Number can still read the same characters
    // afterwards.
    size_t end = pos_;
    while (end < s_.size() && !std::isspace(static_cast<unsigned char>(s_[end]))) ++end;
    return s_.substr(pos_, end - pos_);
  }

  // A quoted text with escapes; nullopt and an error when malformed.
  std::optional<std::string> Quoted(std::string& error) {
    SkipSpace();
    if (pos_ >= s_.size() || s_[pos_] != '"') {
      error = "a text must be written in double quotes";
      return std::nullopt;
    }
    ++pos_;
    std::string out;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      char c = s_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash with nothing after it ends the loop, which then reports the missing closing
      // quote.
      if (pos_ >= s_.size()) break;
      c = s_[pos_++];
      switch (c) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
          // Both digits must be present and hexadecimal: "\x4" and "\xzz" are errors, while "\x41"
          // adds the single byte 'A'.
          if (pos_ + 2 > s_.size() || !IsDigit(s_[pos_], 16) || !IsDigit(s_[pos_ + 1], 16)) {
            error = "\\x must be followed by two hexadecimal digits";
            return std::nullopt;
          }
          out += static_cast<char>(HexValue(s_[pos_]) * 16 + HexValue(s_[pos_ + 1]));
          pos_ += 2;
          break;
        }
        default:
          // A printable character is shown as it is; anything else is shown through
          // QuoteForMessage.
          error = c > ' ' && c < 0x7F ? std::string("unknown escape \\") + c + " in a text"
                                      : "unknown escape in a text: \\ followed by " + QuoteForMessage(std::string(1, c));
          return std::nullopt;
      }
    }
    if (pos_ >= s_.size()) {
      error = "the text has no closing double quote";
      return std::nullopt;
    }
    ++pos_;
    return out;
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// Parses "cut short: P of N bytes" after the ';'.
bool ParseCutNote(std::string_view note, int64_t& present, int64_t& total) {
  // The parts must be separated by white space, because Number requires white space, ';' or the
  // end after its digits. Any text that fails to match is handled by the caller as an ordinary
  // comment.
  LineParser p(note);
  if (p.Word() != "cut" || p.Word() != "short:") return false;
  auto a = p.Number();
  if (!a || p.Word() != "of") return false;
  auto b = p.Number();
  if (!b || p.Word() != "bytes" || !p.AtEnd()) return false;
  present = *a;
  total = *b;
  return true;
}

// SignedWord accepts both the signed and the unsigned spelling of the same 16 bits: -1 and 65535
// are both in range, and after the mask in AssembleLine they are stored alike.
bool InRange(OperandKind kind, int64_t v) {
  switch (kind) {
    case OperandKind::Word: return v >= 0 && v <= 0xFFFF;
    case OperandKind::SignedWord: return v >= -32768 && v <= 0xFFFF;
    default: return v >= 0 && v <= 0xFF;
  }
}

const char* RangeText(OperandKind kind) {
  switch (kind) {
    case OperandKind::Word: return "0 to 65535";
    case OperandKind::SignedWord: return "-32768 to 32767 (or 0 to 65535)";
    default: return "0 to 255";
  }
}

// Assembles one line into `out`; returns an error message or "".
std::string AssembleLine(std::string_view line, std::vector<uint8_t>& out) {
  // The cut-short note or a comment.
  std::optional<std::pair<int64_t, int64_t>> cut;
  bool inQuotes = false;
  // Finds the first ';' outside quotes. Inside quotes a backslash skips the next character, so an
  // escaped quote does not toggle inQuotes.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && inQuotes) {
      ++i;
      continue;
    }
    if (line[i] == '"') inQuotes = !inQuotes;
    if (line[i] == ';' && !inQuotes) {
      int64_t present = 0, total = 0;
      // A note that does not parse is dropped with the rest of the line, like any comment.
      if (ParseCutNote(line.substr(i + 1), present, total)) cut = {present, total};
      line = line.substr(0, i);
      break;
    }
  }

  LineParser p(line);
  std::string_view name = p.Word();
  // A leading word made only of digits is the offset column, and it is skipped without being
  // checked.
  if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    name = p.Word();  // the offset
  if (name.empty()) return "an operation name is missing";

  std::vector<uint8_t> bytes;
  if (name == "unknown") {
    if (p.Word() != "byte" || !p.Consume('=')) return "write an unknown byte as: unknown byte=VALUE";
    const auto v = p.Number();
    if (!v || *v < 0 || *v > 255) return "byte must be a number from 0 to 255";
    // Rejects a value that FindOpcode knows and names the operation that byte is.
    if (FindOpcode(static_cast<uint8_t>(*v)))
      return "byte " + std::to_string(*v) + " is the operation " + std::string(FindOpcode(static_cast<uint8_t>(*v))->name);
    bytes.push_back(static_cast<uint8_t>(*v));
  } else {
    const OpcodeInfo* info = FindOpcode(name);
    if (!info) return "unknown operation " + QuoteForMessage(name);
    Record record;
    record.opcode = info->opcode;
    std::set<std::string_view> seen;
    while (!p.AtEnd()) {
      const std::string_view operand = p.Word();
      if (!p.Consume('=')) return "expected name=value, found " + QuoteForMessage(operand);
      size_t index = 0;
      while (index < info->operands.size() && info->operands[index].name != operand) ++index;
      if (index == info->operands.size()) {
        std::string names;
        for (const OperandInfo& op : info->operands) names += (names.empty() ? "" : ", ") + std::string(op.name);
        return std::string(info->name) + " has no operand " + QuoteForMessage(operand) + " (its operands: " + names + ")";
      }
      // Each operand may appear only once; seen also drives the missing-operand check after the
      // loop.
      if (!seen.insert(info->operands[index].name).second) return "operand " + std::string(operand) + " is given twice";
      const OperandKind kind = info->operands[index].kind;
      if (kind == OperandKind::Text) {
        std::string error;
        auto text = p.Quoted(error);
        if (!text) return error;
        if (text->size() > 65535) return "a text holds at most 65535 characters";
        record.text = *text;
        // A text operand's argument is the length of the decoded characters, not a value written
        // in the listing.
        record.args[index] = static_cast<int32_t>(text->size());
      } else {
        // Token is read before Number, so the message can quote the value as written even when it
        // is not a number.
        const std::string_view written = p.Token();
        const auto v = p.Number();
        if (!v)
          return "the value of " + std::string(operand) + ", " + QuoteForMessage(written) +
                 ", is not a number (decimal or 0x hexadecimal digits, with at most one sign before them)";
        if (!InRange(kind, *v))
          return std::string(operand) + "=" + std::to_string(*v) + " is out of range: " + RangeText(kind);
        // The mask keeps the low 16 bits, so a negative SignedWord becomes its two's-complement
        // form: -32768 is stored as 32768.
        record.args[index] = static_cast<int32_t>(*v & 0xFFFF);
      }
    }
    for (const OperandInfo& op : info->operands)
      if (!seen.count(op.name)) return "operand " + std::string(op.name) + " is missing";
    bytes = EncodeRecord(record);
    if (cut) {
      const int textIndex = info->textOperand();
      if (textIndex >= 0) {
        // A cut text lists only the characters present; its length comes
        // from the note.
        const int64_t n = cut->second - info->fixedLength();
        // The text length is the note's total minus the record's fixed part. It may not be shorter
        // than the characters listed, and the missing characters are filled with '\0' before the
        // record is encoded again.
        if (n < static_cast<int64_t>(record.text.size()) || n > 65535)
          return "the cut-short note does not fit this text";
        record.text.resize(static_cast<size_t>(n), '\0');
        bytes = EncodeRecord(record);
      }
      // The note must match this record exactly: for "cut short: 3 of 10 bytes", the encoded
      // record must be 10 bytes long, and only its first 3 are kept.
      if (cut->second != static_cast<int64_t>(bytes.size()))
        return "the cut-short note says " + std::to_string(cut->second) + " bytes, but the record has " +
               std::to_string(bytes.size());
      // Keeping 0 bytes or all N bytes would not cut the record, so P must lie between 1 and N-1.
      if (cut->first < 1 || cut->first >= cut->second)
        return "a record cut short keeps at least 1 and fewer than all of its bytes";
      bytes.resize(static_cast<size_t>(cut->first));
    }
  }
  out.insert(out.end(), bytes.begin(), bytes.end());
  return {};
}

}  // namespace

// Line numbers count every line, including skipped blank and '#' lines, so an error points at the
// listing as written. On any error the bytes already assembled are discarded and ok stays false.
AssembleResult Assemble(std::string_view listing) {
  AssembleResult result;
  int lineNumber = 0;
  bool cutSeen = false;
  while (!listing.empty()) {
    ++lineNumber;
    const size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    // A trailing '\r' is dropped, so listings with CRLF line ends assemble the same way.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    LineParser probe(line);
    // AtEnd skips leading spaces first, so indented '#' lines and lines holding only spaces or
    // tabs are skipped too.
    if (probe.AtEnd() || probe.Peek() == '#') continue;
    // Only a later non-empty, non-comment line is refused; blank or comment lines after a cut
    // record are allowed.
    if (cutSeen) {
      result.bytes.clear();
      result.line = lineNumber;
      result.error = "nothing can follow a record cut short: it ends the program";
      return result;
    }
    const size_t before = result.bytes.size();
    std::string error = AssembleLine(line, result.bytes);
    if (!error.empty()) {
      result.bytes.clear();
      result.line = lineNumber;
      result.error = std::move(error);
      return result;
    }
    // A record shorter than its length can only be the last one.
    const std::vector<uint8_t>& b = result.bytes;
    // Bytes past what this line wrote read as 0 for RecordLengthOf.
    const auto byteAt = [&](int64_t k) -> int {
      return before + k < b.size() ? b[before + static_cast<size_t>(k)] : 0;
    };
    // Compares what the line wrote with the length its opcode byte calls for; fewer bytes means
    // the record was cut short.
    cutSeen = static_cast<int64_t>(b.size() - before) < RecordLengthOf(b[before], byteAt);
  }
  result.ok = true;
  return result;
}

}  // namespace qgen
