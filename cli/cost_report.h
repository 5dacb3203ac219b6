#pragma once

// `qgen stats`: a program's records with what each costs, totals per
// operation and for the whole program, as a table or as JSON.
#include <string>
#include <vector>

#include "cost/record_costs.h"

namespace qgen {

struct CostReport {
  std::vector<RecordCost> records;  // packed costs and replay times measured
  int64_t bytes = 0;                // the program's size
  int64_t packed = 0;               // the program's packed size
  int runs = 0;                     // timed runs per record
};

// The table, headed by `name` (the program as the user named it).
std::string FormatCostTable(const CostReport& report, const std::string& name);
// One JSON object; see the usage text of qgen for its fields.
std::string FormatCostJson(const CostReport& report);

}  // namespace qgen
