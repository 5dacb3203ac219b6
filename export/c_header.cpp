/*
 * Turns a program's bytes into C header text. CHeader walks the records once, putting each known
 * opcode into an ordered set, so each macro comes once in opcode order. It counts records without
 * info and keeps the last record to report whether it is cut short. Then it writes the comment,
 * include guard, macros, length and array. The name helpers test letters and digits by ASCII
 * ranges, so the result does not depend on the locale.
 */
#include "export/c_header.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <cstdio>
#include <set>

#include "program/record_walker.h"

namespace qgen {
namespace {

// The keywords of C (up to C23) and of C++ (up to C++20) that a name of
// letters, digits and underscores could spell.
constexpr std::string_view kKeywords[] = {
    "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
    "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
    "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return", "co_yield", "compl",
    "concept", "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private",
    "protected", "public", "register", "reinterpret_cast", "requires", "restrict", "return", "short",
    "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template",
    "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "typeof",
    "typeof_unqual", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
    "xor", "xor_eq",
};

// A linear, case-sensitive search over the keyword table.
bool IsKeyword(std::string_view text) {
  return std::ranges::find(kKeywords, text) != std::end(kKeywords);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

bool IsCIdentifier(std::string_view text) {
  if (text.empty() || IsAsciiDigit(text[0])) return false;
  for (char c : text)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '_') return false;
  return !IsKeyword(text);
}

std::string CIdentifierFrom(std::string_view text) {
  std::string name;
  // The gap is set only once a name has started, and an underscore is written only before a kept
  // character, so separators at either end vanish. "my-file (2).bin" gives "my_file_2_bin"; an
  // underscore in the text counts as a separator too.
  bool gap = false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  if (name.empty()) return "program";
  // "3d.bin" becomes "3d_bin" and then "program_3d_bin".
  if (IsAsciiDigit(name[0])) name = "program_" + name;
  // "int" becomes "int_program".
  if (IsKeyword(name)) name += "_program";
  return name;
}

std::string UsesMacro(std::string_view operation) {
  std::string macro = "QGEN_USES_" + Upper(operation);
  // Upper leaves '/' alone, so "blurs/median" becomes QGEN_USES_BLURS/MEDIAN first, then
  // QGEN_USES_BLURS_MEDIAN.
  std::replace(macro.begin(), macro.end(), '/', '_');
  return macro;
}

std::string CHeader(std::span<const uint8_t> program, const std::string& name) {
  std::set<uint8_t> used;
  int64_t records = 0, unknown = 0;
  std::optional<RecordView> last;
  for (const RecordView& r : Records(program)) {
    ++records;
    // A record without info is counted in `unknown`, which the text reports as bytes that players
    // step over.
    if (r.info)
      used.insert(r.opcode());
    else
      ++unknown;
    // Overwritten on every record, so only the final one is left for the cut-short check.
    last = r;
  }

  const std::string upper = Upper(name);
  const std::string length = upper + "_LENGTH";
  std::string out = "/* " + name + ": a quasmir_gen texture program of " + std::to_string(program.size()) +
                    " bytes in " + std::to_string(records) + " records,\n * written by qgen export-c.\n";
  if (unknown > 0)
    out += " * " + std::to_string(unknown) + (unknown == 1 ? " byte is" : " bytes are") +
           " no operation: players step over them.\n";
  if (last && last->cutShort())
    out += " * Its last record (" + std::string(last->info ? last->info->name : "unknown") + ") is cut short, " +
           std::to_string(last->presentLength()) + " of " + std::to_string(last->length) +
           " bytes:\n * players read the missing ones as 0.\n";
  if (program.empty())
    out += " * The program is empty; the array holds one byte that is not part of it\n"
           " * (C has no empty arrays).\n";
  out += " *\n"
         " *   qgen_player_replay(player, " + name + ", " + length + ", NULL, NULL);\n"
         " *\n"
         " * QGEN_USES_ names each operation it uses, for a build that picks the\n"
         " * operations its player needs. */\n";
  out += "#ifndef QGEN_PROGRAM_" + upper + "_H\n#define QGEN_PROGRAM_" + upper + "_H\n\n";
  // Only opcodes taken from records with info reach the set.
  for (uint8_t opcode : used) out += "#define " + UsesMacro(FindOpcode(opcode)->name) + " 1\n";
  if (!used.empty()) out += "\n";
  out += "#define " + length + " " + std::to_string(program.size()) + "\n\n";
  // The array size is at least 1, since C has no empty arrays; an empty program gets {0} while
  // NAME_LENGTH stays 0.
  out += "static const unsigned char " + name + "[" + std::to_string(std::max<size_t>(program.size(), 1)) +
         "] = {";
  for (size_t i = 0; i < program.size(); ++i) {
    // "0xff," is five characters plus the terminator, so 8 bytes hold it.
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x,", program[i]);
    // Twelve bytes per line: a new line opens before bytes 0, 12, 24 and so on. The comma after
    // the last byte is allowed in C.
    out += (i % 12 == 0 ? "\n    " : " ") + std::string(byte);
  }
  out += program.empty() ? "0};\n" : "\n};\n";
  out += "\n#endif\n";
  return out;
}

}  // namespace qgen
