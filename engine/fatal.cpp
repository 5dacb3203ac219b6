/*
 * Fatal either throws ResourceFailure, when the calling thread holds a containment, or reports
 * through the one process-wide handler and exits with -1. A thread-local counter lets containments
 * nest and keeps each thread's state apart.
 */
#include "engine/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace qgen {
namespace {

FatalHandler g_handler = PrintFatal;
thread_local int t_containment = 0;

}  // namespace

void PrintFatal(const char* what) { std::fprintf(stderr, "%s: %s\n", kFatalCaption, what); }

// A null handler restores PrintFatal, so Fatal always has one to call.
void SetFatalHandler(FatalHandler handler) { g_handler = handler ? handler : PrintFatal; }

void Fatal(const char* what) {
  if (t_containment > 0) throw ResourceFailure(what);
  g_handler(what);
  std::exit(-1);
}

FatalContainment::FatalContainment() { ++t_containment; }
FatalContainment::~FatalContainment() { --t_containment; }
bool FatalContainment::active() { return t_containment > 0; }

InheritedContainment::InheritedContainment(bool contained) : contained_(contained) {
  if (contained_) ++t_containment;
}
InheritedContainment::~InheritedContainment() {
  if (contained_) --t_containment;
}

}  // namespace qgen
