/* What the compact player adds to an executable: a program that replays a
 * file and reads every layer through every function of the C interface.
 * Linked once with the player and once with size_stub.c in its place; the
 * difference between the two (stripped, and packed) is the player's code. */
#include <qgen/player.h>

#include <stdio.h>
#include <stdlib.h>

static int go_on(int32_t progress, void* user) {
  (void)user;
  return progress >= 0;
}

int main(int argc, char** argv) {
  static uint8_t program[1 << 16], rgba[256 * 256 * 4], plane[256 * 256];
  FILE* f = argc > 1 ? fopen(argv[1], "rb") : NULL;
  size_t size = f ? fread(program, 1, sizeof program, f) : 0;
  unsigned sum = 0;
  int layer;
  qgen_player* player = qgen_player_create();
  if (f) fclose(f);
  if (!player) return 1;
  if (qgen_player_replay(player, program, size, NULL, NULL) != QGEN_OK ||
      qgen_player_replay_cancellable(player, program, size, go_on, NULL) != QGEN_OK) {
    fprintf(stderr, "%s\n", qgen_player_last_error(player));
    return 1;
  }
  qgen_player_cancel(player);
  for (layer = 0; layer < qgen_player_layer_count(player); ++layer) {
    size_t i;
    qgen_player_read_rgba(player, layer, rgba);
    qgen_player_read_planes(player, layer, plane, NULL, NULL, NULL);
    for (i = 0; i < sizeof rgba; ++i) sum = sum * 31 + rgba[i];
    sum += plane[0];
  }
  printf("%ux%u layers, checksum %08x, text %d, skipped %lu text and %lu other records\n",
         (unsigned)qgen_player_width(player), (unsigned)qgen_player_height(player), sum, qgen_player_has_text(),
         (unsigned long)qgen_player_skipped_text_records(player),
         (unsigned long)qgen_player_skipped_operation_records(player));
  qgen_player_free(player);
  return 0;
}
