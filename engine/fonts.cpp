/*
 * Finds and opens text faces through fontconfig and FreeType, behind one shared instance. The
 * constructor loads the fontconfig configuration, adds a font folder and family aliases, then
 * starts FreeType. Face opens a face the first time its index is asked for, through MatchFile, and
 * caches the result. The destructor releases faces, then FreeType, then the configuration.
 */
#include "engine/fonts.h"

#include FT_TRUETYPE_TABLES_H

namespace qgen {
namespace {

// Windows-compatible Tahoma, Webdings and Symbol; fontconfig does not look
// here by itself.
constexpr char kWineFonts[] = "/usr/share/wine/fonts";

// Without these the stock configuration picks DejaVu for both.
constexpr char kAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Arial CE</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Garamond</family><prefer><family>EB Garamond</family></prefer></alias>
</fontconfig>
)";

// OS/2 code page bit 31: the symbol character set.
constexpr FT_ULong kSymbolCodePage = 0x80000000u;

// Selecting the MS symbol charmap also leaves it active on the face. Without one, an OS/2 table
// whose code page range is exactly the symbol bit counts. FreeType marks a missing OS/2 table with
// version 0xFFFF.
bool IsSymbolFace(FT_Face face) {
  if (FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) return true;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  return os2 && os2->version != 0xFFFF && os2->ulCodePageRange1 == kSymbolCodePage;
}

}  // namespace

FontLibrary& FontLibrary::Instance() {
  static FontLibrary library;
  return library;
}

const char* FontLibrary::FaceName(int index) { return kTextFaceNames[index].data(); }

FontLibrary::FontLibrary() {
  config_ = FcInitLoadConfigAndFonts();
  if (config_) {
    // Either may fail (no such folder, a fontconfig without the parser); the
    // stock matches remain.
    FcConfigAppFontAddDir(config_, reinterpret_cast<const FcChar8*>(kWineFonts));
    FcConfigParseAndLoadFromMemory(config_, reinterpret_cast<const FcChar8*>(kAliases), FcFalse);
  }
  // A null library makes Face open nothing and the destructor skip it.
  if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

FontLibrary::~FontLibrary() {
  for (TextFace& f : faces_)
    if (f.face) FT_Done_Face(f.face);
  if (library_) FT_Done_FreeType(library_);
  if (config_) FcConfigDestroy(config_);
}

std::string FontLibrary::MatchFile(int index, int* faceIndex) const {
  if (!config_) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FaceName(index)));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // The configuration's substitutions, then the defaults, must fill the pattern before FcFontMatch
  // can rank fonts.
  FcConfigSubstitute(config_, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config_, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return {};
  std::string file;
  FcChar8* path = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
    file = reinterpret_cast<const char*>(path);
  int face = 0;
  // Without an index, the file's first face is used.
  if (FcPatternGetInteger(match, FC_INDEX, 0, &face) != FcResultMatch) face = 0;
  if (faceIndex) *faceIndex = face;
  FcPatternDestroy(match);
  return file;
}

const TextFace* FontLibrary::Face(int index) {
  // Set before the attempt, so a failed match or open is not retried and the index keeps returning
  // null.
  if (!tried_[index]) {
    tried_[index] = true;
    int faceIndex = 0;
    const std::string file = MatchFile(index, &faceIndex);
    FT_Face face = nullptr;
    if (library_ && !file.empty() && FT_New_Face(library_, file.c_str(), faceIndex, &face) == 0) {
      faces_[index].face = face;
      faces_[index].symbol = IsSymbolFace(face);
    }
  }
  return faces_[index].face ? &faces_[index] : nullptr;
}

}  // namespace qgen
