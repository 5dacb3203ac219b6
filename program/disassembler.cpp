/*
 * Renders a program as text, one line per record. Disassemble walks the program with Records and
 * hands each RecordView to FormatRecordLine. That function writes the offset and name, decodes the
 * record, shortens the text of a record cut short, and then lists the operands through
 * FormatOperands. FormatOperands takes the operand names and kinds from the opcode's table entry.
 */
#include "program/disassembler.h"

#include <algorithm>
#include <cstdio>

#include "program/record_walker.h"

namespace qgen {
namespace {

std::string Hex(int value) {
  char buffer[8];
  // Masking with 0xFF keeps the output to two hex digits, even for negative or wider values, so it
  // fits the 8-byte buffer.
  std::snprintf(buffer, sizeof buffer, "0x%02x", value & 0xFF);
  return buffer;
}

// The text as a C-like string literal: printable ASCII as it is, the rest
// escaped, so that every byte can be read back.
std::string QuoteText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += static_cast<char>(c);
        } else {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string FormatOperands(const Record& record) {
  const OpcodeInfo* info = FindOpcode(record.opcode);
  // A byte that is no opcode has no operand table, so only its raw value is printed, in decimal.
  if (!info) return "byte=" + std::to_string(record.opcode);
  std::string out;
  for (size_t i = 0; i < info->operands.size(); ++i) {
    const OperandInfo& op = info->operands[i];
    // The space goes before every pair except the first, so the line has no leading or trailing
    // space.
    if (!out.empty()) out += ' ';
    out += op.name;
    out += '=';
    switch (op.kind) {
      case OperandKind::PairMask:
      case OperandKind::MapChannels: out += Hex(record.args[i]); break;
      // The operand index is passed so that signedWord can read that operand's own bytes.
      case OperandKind::SignedWord: out += std::to_string(record.signedWord(static_cast<int>(i))); break;
      case OperandKind::Text: out += QuoteText(record.text); break;
      default: out += std::to_string(record.args[i]); break;
    }
  }
  return out;
}

std::string FormatRecordLine(const RecordView& record) {
  char offset[32];
  // Offsets are zero-padded to six digits; larger offsets simply print wider.
  std::snprintf(offset, sizeof offset, "%06lld", static_cast<long long>(record.offset));
  std::string line = offset;
  line += "  ";
  line += record.info ? record.info->name : "unknown";
  line += "  ";
  Record decoded = record.Decode();
  // Of a text cut short only the characters present are shown; the rest
  // replay as zeros, as the note says.
  if (record.cutShort() && record.info && record.info->textOperand() >= 0) {
    // The text starts two bytes past textLengthOffset. With an offset of 5 and 10 bytes present,
    // 10 - 5 - 2 = 3 characters are shown. The clamp turns a record cut before its text into an
    // empty string.
    const int64_t present = record.presentLength() - record.info->textLengthOffset() - 2;
    decoded.text.resize(static_cast<size_t>(std::clamp<int64_t>(present, 0, decoded.text.size())));
  }
  line += FormatOperands(decoded);
  if (record.cutShort())
    line += "  ; cut short: " + std::to_string(record.presentLength()) + " of " + std::to_string(record.length) +
            " bytes";
  return line;
}

void Disassemble(std::span<const uint8_t> program, std::ostream& out) {
  for (const RecordView& record : Records(program)) out << FormatRecordLine(record) << '\n';
}

}  // namespace qgen
