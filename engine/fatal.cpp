#include "engine/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qgen {
namespace {

void PrintFatal(const char* what) { std::fprintf(stderr, "brellix engine: %s\n", what); }

FatalHandler g_handler = PrintFatal;

}  // namespace

void SetFatalHandler(FatalHandler handler) { g_handler = handler ? handler : PrintFatal; }

void Fatal(const char* what) {
  g_handler(what);
  std::exit(-1);
}

}  // namespace qgen
