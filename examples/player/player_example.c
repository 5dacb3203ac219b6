/* Replays a texture program with the player library and writes every layer
 * as a 32-bit Targa file, the same files `qgen render` writes.
 * Usage: player_example PROGRAM.bin OUTDIR */
#include <qgen/player.h>

#include <stdio.h>
#include <stdlib.h>

/* Returns a malloc'd buffer the caller frees, or null when the file cannot be opened or is read
   short. A zero-length file still gets a one-byte allocation, so an empty program is not mistaken
   for a failure, with *size set to 0. */
static unsigned char* read_file(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data = NULL;
  long length;
  if (!f) return NULL;
  /* Seeking to the end and reading the position gives the length; the rewind is needed before
     reading. */
  if (fseek(f, 0, SEEK_END) == 0 && (length = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0) {
    data = malloc(length > 0 ? (size_t)length : 1);
    if (data && fread(data, 1, (size_t)length, f) != (size_t)length) {
      free(data);
      data = NULL;
    }
    *size = (size_t)length;
  }
  fclose(f);
  return data;
}

/* Uncompressed 32-bit Targa, B G R A per pixel, layer row 0 first. */
static int write_targa(const char* path, const unsigned char* rgba, int width, int height) {
  /* Byte 2 = 2 marks uncompressed true colour; the other fields not set below stay 0. */
  unsigned char header[18] = {0, 0, 2};
  size_t i, n = (size_t)width * (size_t)height;
  FILE* f = fopen(path, "wb");
  int ok;
  if (!f) return 0;
  /* Targa sizes are little-endian 16-bit: a width of 256 gives 0x00 then 0x01. */
  header[12] = (unsigned char)(width & 0xFF);
  header[13] = (unsigned char)(width >> 8);
  header[14] = (unsigned char)(height & 0xFF);
  header[15] = (unsigned char)(height >> 8);
  header[16] = 32;
  ok = fwrite(header, 1, sizeof header, f) == sizeof header;
  for (i = 0; ok && i < n; ++i) {
    const unsigned char* p = rgba + 4 * i;
    /* Targa wants B G R A, so red and blue swap places. */
    const unsigned char bgra[4] = {p[2], p[1], p[0], p[3]};
    ok = fwrite(bgra, 1, 4, f) == 4;
  }
  /* fclose is checked too, since buffered bytes may only fail to reach the file when it closes. */
  return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
  size_t size = 0;
  unsigned char* program;
  unsigned char* rgba;
  qgen_player* player;
  int layer;
  if (argc != 3) {
    fprintf(stderr, "usage: %s PROGRAM.bin OUTDIR\n", argv[0]);
    return 2;
  }
  program = read_file(argv[1], &size);
  if (!program) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  player = qgen_player_create();
  /* A null player means creation failed, which is reported as out of memory. */
  if (!player || qgen_player_replay(player, program, size, NULL, NULL) != QGEN_OK) {
    fprintf(stderr, "cannot replay %s: %s\n", argv[1], player ? qgen_player_last_error(player) : "out of memory");
    return 1;
  }
  /* One buffer of width × height × 4 bytes is reused for every layer. */
  rgba = malloc((size_t)qgen_player_width(player) * (size_t)qgen_player_height(player) * 4);
  for (layer = 0; rgba && layer < qgen_player_layer_count(player); ++layer) {
    char path[4096];
    /* Layer 3 gives OUTDIR/layer03.tga; snprintf cuts a longer path to the buffer. */
    snprintf(path, sizeof path, "%s/layer%02d.tga", argv[2], layer);
    if (qgen_player_read_rgba(player, layer, rgba) != QGEN_OK ||
        !write_targa(path, rgba, qgen_player_width(player), qgen_player_height(player))) {
      fprintf(stderr, "cannot write %s\n", path);
      return 1;
    }
  }
  /* A count above zero means the player library was built without text rendering. */
  if (qgen_player_skipped_text_records(player) > 0)
    fprintf(stderr, "note: %lu text records were skipped (built without text)\n",
            (unsigned long)qgen_player_skipped_text_records(player));
  free(rgba);
  free(program);
  qgen_player_free(player);
  return 0;
}
