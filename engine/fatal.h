#pragma once

#include <exception>

// Resource failures the program cannot continue after (layer memory, an
// operation's buffers, stream memory, windows, textures). The handler shows
// the message to the user; the default one prints it. Either way the process
// then ends with exit code -1.
//
// A host that must not end (the player library) runs the engine inside a
// FatalContainment: on that thread Fatal throws ResourceFailure instead,
// which the host catches at its entry points. The helper thread that shares
// an operation's work always throws; the caller gets the failure when the
// work is done and reports it its own way (see Team).
namespace qgen {

using FatalHandler = void (*)(const char* what);

// The caption of every fatal report.
inline constexpr const char* kFatalCaption = "brellix engine";

// The default handler: the caption and the message on standard error.
void PrintFatal(const char* what);

// Installs the function that reports a fatal failure before the process ends.
void SetFatalHandler(FatalHandler handler);

[[noreturn]] void Fatal(const char* what);

// The failure Fatal throws inside a FatalContainment.
class ResourceFailure : public std::exception {
 public:
  explicit ResourceFailure(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;
};

// While one exists on a thread, Fatal on that thread throws. Nests.
class FatalContainment {
 public:
  FatalContainment();
  ~FatalContainment();
  FatalContainment(const FatalContainment&) = delete;
  FatalContainment& operator=(const FatalContainment&) = delete;

  static bool active();
};

// A FatalContainment only when `contained`.
class InheritedContainment {
 public:
  explicit InheritedContainment(bool contained);
  ~InheritedContainment();
  InheritedContainment(const InheritedContainment&) = delete;
  InheritedContainment& operator=(const InheritedContainment&) = delete;

 private:
  bool contained_;
};

}  // namespace qgen
