/*
 * Turns a CostReport, which holds one RecordCost per record with its offset, bytes, packed cost
 * and replay time, into a text table or a JSON document. Both formats use the same helpers.
 * TotalsPerOperation groups records by opcode, ProgramTotal takes the program's size and packed
 * size from the report itself, and Printf formats each line into a bounded buffer. Records with no
 * operation info are reported as "unknown" and gathered under one total after every opcode.
 */
#include "cli/cost_report.h"

#include <cstdio>
#include <map>

namespace qgen {
namespace {

const char* OperationName(const RecordCost& r) { return r.info ? r.info->name.data() : "unknown"; }

struct OperationTotal {
  const char* name = "";
  int64_t records = 0;
  int64_t bytes = 0;
  int64_t packed = 0;
  double seconds = 0;
};

// Per operation in opcode order, bytes that are no operation last.
std::vector<OperationTotal> TotalsPerOperation(const std::vector<RecordCost>& records) {
  // The map keeps totals in ascending key order. Every record without info shares key 256, which
  // sorts after opcodes up to 255, so all unknown records form one last row whatever their opcode
  // values.
  std::map<int, OperationTotal> byOpcode;
  for (const RecordCost& r : records) {
    OperationTotal& t = byOpcode[r.info ? r.opcode : 256];
    t.name = OperationName(r);
    ++t.records;
    t.bytes += r.bytes;
    t.packed += r.packed;
    t.seconds += r.replaySeconds;
  }
  std::vector<OperationTotal> totals;
  for (const auto& [opcode, total] : byOpcode) totals.push_back(total);
  return totals;
}

OperationTotal ProgramTotal(const CostReport& report) {
  OperationTotal t;
  // bytes and packed come from the report rather than from adding up the records, because the
  // packed program is not the sum of its records' packed costs.
  t.records = static_cast<int64_t>(report.records.size());
  t.bytes = report.bytes;
  t.packed = report.packed;
  for (const RecordCost& r : report.records) t.seconds += r.replaySeconds;
  return t;
}

// Counts the records without operation info, one for each such record. The messages report this
// count as bytes.
int64_t UnknownBytes(const std::vector<RecordCost>& records) {
  int64_t n = 0;
  for (const RecordCost& r : records) n += r.info ? 0 : 1;
  return n;
}

int64_t SumOfRecordCosts(const std::vector<RecordCost>& records) {
  int64_t sum = 0;
  for (const RecordCost& r : records) sum += r.packed;
  return sum;
}

// Formats into a 256-byte buffer. snprintf cuts longer output to 255 characters and never writes
// past the end. Callers cast int64_t to long long to match %lld.
std::string Printf(const char* format, auto... values) {
  char line[256];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// Converts seconds to milliseconds with three decimals: 0.0125 s gives "12.500".
std::string Milliseconds(double seconds) { return Printf("%.3f", seconds * 1000); }

std::string TotalLine(const OperationTotal& t) {
  return Printf("%-20s %8lld %8lld %8lld %12s\n", t.name, static_cast<long long>(t.records),
                static_cast<long long>(t.bytes), static_cast<long long>(t.packed),
                Milliseconds(t.seconds).c_str());
}

}  // namespace

std::string FormatCostTable(const CostReport& report, const std::string& name) {
  const std::vector<RecordCost>& records = report.records;
  const OperationTotal whole = ProgramTotal(report);
  std::string out = name + ": " + std::to_string(report.bytes) + " bytes, " + std::to_string(whole.records) +
                    " records, " + std::to_string(report.packed) + " bytes packed, replay " +
                    Milliseconds(whole.seconds) + " ms\n";
  // An empty program keeps its header line, showing 0 records, and skips the notes and tables.
  if (records.empty()) return out + "empty program: no records\n";
  if (const int64_t unknown = UnknownBytes(records); unknown > 0)
    out += std::to_string(unknown) + (unknown == 1 ? " byte is" : " bytes are") +
           " no operation (\"unknown\"): replayed as nothing\n";
  // Only the last record is checked for being cut short. The note shows the bytes present against
  // its full length, with the offset zero-padded to six digits.
  if (const RecordCost& last = records.back(); last.cutShort())
    out += Printf("the last record (%s at %06lld) is cut short: %lld of %lld bytes; its missing bytes replay as 0\n",
                  OperationName(last), static_cast<long long>(last.offset), static_cast<long long>(last.bytes),
                  static_cast<long long>(last.length));
  out += Printf("packed: what keeping the record adds to the packed program; replay: median of %d run%s\n",
                report.runs, report.runs == 1 ? "" : "s");

  out += Printf("\n%-6s  %-20s %6s %7s %12s\n", "offset", "operation", "bytes", "packed", "replay ms");
  // Unknown records show "-" for replay time in this table, while the JSON form prints their time
  // anyway.
  for (const RecordCost& r : records)
    out += Printf("%06lld  %-20s %6lld %7lld %12s\n", static_cast<long long>(r.offset), OperationName(r),
                  static_cast<long long>(r.bytes), static_cast<long long>(r.packed),
                  r.info ? Milliseconds(r.replaySeconds).c_str() : "-");

  out += Printf("\n%-20s %8s %8s %8s %12s\n", "operation", "records", "bytes", "packed", "replay ms");
  for (const OperationTotal& t : TotalsPerOperation(records)) out += TotalLine(t);
  // The program row reuses ProgramTotal, with its empty name replaced by "program".
  OperationTotal total = whole;
  total.name = "program";
  out += TotalLine(total);
  out += "(the program's packed size; its records' own packed costs add up to " +
         std::to_string(SumOfRecordCosts(records)) + ")\n";
  return out;
}

namespace {

// Operation names are plain ASCII; nothing else is quoted.
std::string JsonTotal(const OperationTotal& t, bool named) {
  // With named false the operation key is left out entirely, as it is for the whole program's
  // total.
  return Printf("{%s%s%s\"records\": %lld, \"bytes\": %lld, \"packed\": %lld, \"replay_ms\": %s}",
                named ? "\"operation\": \"" : "", named ? t.name : "", named ? "\", " : "",
                static_cast<long long>(t.records), static_cast<long long>(t.bytes),
                static_cast<long long>(t.packed), Milliseconds(t.seconds).c_str());
}

}  // namespace

std::string FormatCostJson(const CostReport& report) {
  const std::vector<RecordCost>& records = report.records;
  std::string out = "{\n  \"runs\": " + std::to_string(report.runs) + ",\n";
  out += "  \"unknown_bytes\": " + std::to_string(UnknownBytes(records)) + ",\n";
  out += "  \"cut_short\": ";
  // cut_short is an object when the last record is cut short and JSON null otherwise, including
  // for an empty program.
  if (!records.empty() && records.back().cutShort())
    out += Printf("{\"offset\": %lld, \"bytes\": %lld, \"length\": %lld}",
                  static_cast<long long>(records.back().offset), static_cast<long long>(records.back().bytes),
                  static_cast<long long>(records.back().length));
  else
    out += "null";
  out += ",\n  \"records\": [";
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordCost& r = records[i];
    // Every record after the first starts with a comma, so the array has no trailing comma.
    out += Printf("%s\n    {\"offset\": %lld, \"operation\": \"%s\", \"opcode\": %d, \"bytes\": %lld, "
                  "\"packed\": %lld, \"replay_ms\": %s%s}",
                  i ? "," : "", static_cast<long long>(r.offset), OperationName(r), r.opcode,
                  static_cast<long long>(r.bytes), static_cast<long long>(r.packed),
                  Milliseconds(r.replaySeconds).c_str(), r.cutShort() ? ", \"cut_short\": true" : "");
  }
  // An empty list closes as [] on the same line. Otherwise the closing bracket gets its own
  // indented line.
  out += records.empty() ? "],\n" : "\n  ],\n";
  out += "  \"operations\": [";
  const std::vector<OperationTotal> totals = TotalsPerOperation(records);
  for (size_t i = 0; i < totals.size(); ++i) out += (i ? ",\n    " : "\n    ") + JsonTotal(totals[i], true);
  out += totals.empty() ? "],\n" : "\n  ],\n";
  out += "  \"total\": " + JsonTotal(ProgramTotal(report), false) + "\n}\n";
  return out;
}

}  // namespace qgen
