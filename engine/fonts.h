#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <mutex>
#include <string>

#include <fontconfig/fontconfig.h>

#include "engine/text_faces.h"

namespace qgen {

// A face of the text operation, opened once and kept for the program's run.
struct TextFace {
  FT_Face face = nullptr;
  // The face encodes symbols, not letters: text bytes are its codes as they
  // are (at 0xF000 + byte in an MS-symbol character map), not Windows-1250.
  bool symbol = false;
};

// The eight faces of the text operation. Font files are found through the
// program's own fontconfig configuration: the system's, plus the Windows-
// compatible faces of /usr/share/wine/fonts and two aliases, so a face the
// user's system lacks still gets a close match.
class FontLibrary {
 public:
  static constexpr int kFaceCount = static_cast<int>(kTextFaceNames.size());

  static FontLibrary& Instance();

  // Faces are shared and their size is set per rendering: hold this lock
  // while using one.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // The face for a font index 0..7, opened on first use; nullptr when no
  // font file could be found or opened.
  const TextFace* Face(int index);

  // The font file fontconfig chooses for a font index, "" when none.
  std::string MatchFile(int index, int* faceIndex = nullptr) const;

  // The face's name as kTextFaceNames gives it.
  static const char* FaceName(int index);

  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

 private:
  FontLibrary();
  ~FontLibrary();

  std::mutex mutex_;
  FcConfig* config_ = nullptr;
  FT_Library library_ = nullptr;
  std::array<TextFace, kFaceCount> faces_{};
  std::array<bool, kFaceCount> tried_{};
};

}  // namespace qgen
