// create/text's drawing: antialiased text, white on black, in a grey image
// the size of a layer.
#include "engine/text_raster.h"

#include <vector>

#include "engine/cp1250.h"
#include "engine/fonts.h"

namespace qgen {
namespace {

// Cell height for a size of 0, where the size is left to the library.
constexpr int kDefaultCellHeight = 16;

struct Line {
  size_t begin;
  size_t end;
};

// Lines end at CR LF, as the multi-line edit writes them; a lone CR or LF
// (text pasted from elsewhere, hand-made streams) also ends a line.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back({begin, i});
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  lines.push_back({begin, text.size()});
  return lines;
}

// Sets the face's size so that ascent + descent is `pixels`. A face with
// only bitmap strikes gets the strike nearest in height.
bool SetCellHeight(FT_Face face, int pixels) {
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = static_cast<FT_Long>(pixels) * 64;
  if (FT_Request_Size(face, &request) == 0) return true;
  if (face->num_fixed_sizes <= 0) return false;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    const int d = face->available_sizes[i].height - pixels;
    const int bestD = face->available_sizes[best].height - pixels;
    if ((d < 0 ? -d : d) < (bestD < 0 ? -bestD : bestD)) best = i;
  }
  return FT_Select_Size(face, best) == 0;
}

// What one text byte draws: a glyph index (0: nothing) and its advance in
// 1/64 pixel. Looked up once per byte value and rendering.
struct GlyphInfo {
  bool known = false;
  FT_UInt index = 0;
  FT_Pos advance = 0;
};

class GlyphTable {
 public:
  explicit GlyphTable(const TextFace& face) : face_(face) {}

  const GlyphInfo& Get(uint8_t byte) {
    GlyphInfo& g = glyphs_[byte];
    if (g.known) return g;
    g.known = true;
    // Other control bytes draw nothing and take no room.
    if (byte < 0x20) return g;
    FT_Face face = face_.face;
    if (face_.symbol) {
      g.index = FT_Get_Char_Index(face, 0xF000u + byte);
      if (g.index == 0) g.index = FT_Get_Char_Index(face, byte);
    } else {
      g.index = FT_Get_Char_Index(face, Cp1250ToUnicode(byte));
    }
    // A character the face lacks shows the face's own missing-glyph box.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_DEFAULT) == 0)
      g.advance = face->glyph->advance.x;
    else
      g.index = 0, g.advance = 0;
    return g;
  }

 private:
  const TextFace& face_;
  GlyphInfo glyphs_[256];
};

// Blends a rendered glyph bitmap, white over what is there, into the grey
// image at (left, top), clipped to the image.
void Blit(const FT_Bitmap& bitmap, int left, int top, uint8_t* grey, int w, int h) {
  for (unsigned r = 0; r < bitmap.rows; ++r) {
    const int y = top + static_cast<int>(r);
    if (y < 0 || y >= h) continue;
    const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      const int x = left + static_cast<int>(c);
      if (x < 0 || x >= w) continue;
      int a = 0;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        a = src[c];
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        a = (src[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0;
      uint8_t& d = grey[y * w + x];
      d = static_cast<uint8_t>(d + (255 - d) * a / 255);
    }
  }
}

}  // namespace

void RasterizeText(std::string_view text, uint8_t size, uint8_t font, uint8_t* grey, int w, int h) {
  if (text.empty()) return;
  // Streams only ever record 0..7; anything else gets the first face.
  if (font >= FontLibrary::kFaceCount) font = 0;
  FontLibrary& library = FontLibrary::Instance();
  const auto lock = library.Lock();
  const TextFace* textFace = library.Face(font);
  if (!textFace) return;
  FT_Face face = textFace->face;
  if (!SetCellHeight(face, size == 0 ? kDefaultCellHeight : size)) return;

  // Lines are laid out by the face's own ascent and descent at this size.
  const FT_Size_Metrics& metrics = face->size->metrics;
  const int ascent = static_cast<int>((metrics.ascender + 63) >> 6);
  const int descent = static_cast<int>((-metrics.descender + 63) >> 6);
  const int lineHeight = ascent + descent > 0 ? ascent + descent : 1;
  // Glyph ink may reach this far beyond its advance.
  const int margin = 2 * (lineHeight + static_cast<int>(metrics.x_ppem));

  GlyphTable glyphs(*textFace);
  int top = 0;
  for (const Line& line : SplitLines(text)) {
    if (top >= h) break;
    FT_Pos width = 0;
    for (size_t i = line.begin; i < line.end; ++i)
      width += glyphs.Get(static_cast<uint8_t>(text[i])).advance;
    const int start = (w - static_cast<int>((width + 32) >> 6)) / 2;
    const int baseline = top + ascent;
    FT_Pos pen = 0;
    for (size_t i = line.begin; i < line.end; ++i) {
      const GlyphInfo& g = glyphs.Get(static_cast<uint8_t>(text[i]));
      const int x = start + static_cast<int>((pen + 32) >> 6);
      pen += g.advance;
      if (x + margin < 0) continue;
      if (x > w + margin) break;
      if (static_cast<uint8_t>(text[i]) < 0x20) continue;
      if (FT_Load_Glyph(face, g.index, FT_LOAD_DEFAULT) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
          FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        continue;
      Blit(slot->bitmap, x + slot->bitmap_left, baseline - slot->bitmap_top, grey, w, h);
    }
    top += lineHeight;
  }
}


}  // namespace qgen
