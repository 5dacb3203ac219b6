#pragma once

// Resource failures the program cannot continue after (layer memory, stream
// memory, windows, textures). The handler shows the message to the user; the
// default one prints it. Either way the process then ends with exit code -1.
namespace qgen {

using FatalHandler = void (*)(const char* what);

// Installs the function that reports a fatal failure before the process ends.
void SetFatalHandler(FatalHandler handler);

[[noreturn]] void Fatal(const char* what);

}  // namespace qgen
