/* The C interface with nothing behind it: size_probe.c linked with this
 * instead of a player measures everything but the player. */
#include <qgen/player.h>

/* A handle that is not null but points at nothing, so the probe's null check passes; no function
   here dereferences it, they only compare it with null. */
static qgen_player* const kNone = (qgen_player*)1;

qgen_player* qgen_player_create(void) { return kNone; }
void qgen_player_free(qgen_player* player) { (void)player; }
/* Reports success without reading the program, so the probe goes on through every read as it would
   with a real player. */
qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                               qgen_progress_fn progress, void* user_data) {
  (void)player, (void)program, (void)size, (void)progress, (void)user_data;
  return QGEN_OK;
}
qgen_status qgen_player_replay_cancellable(qgen_player* player, const uint8_t* program, size_t size,
                                           qgen_continue_fn progress, void* user_data) {
  (void)player, (void)program, (void)size, (void)progress, (void)user_data;
  return QGEN_OK;
}
void qgen_player_cancel(qgen_player* player) { (void)player; }
/* With the probe's handle these give the real player's 64 layers of 256 by 256, so the read loop
   makes the same number of calls; null gives 0. */
int qgen_player_layer_count(const qgen_player* player) { return player ? 64 : 0; }
int qgen_player_width(const qgen_player* player) { return player ? 256 : 0; }
int qgen_player_height(const qgen_player* player) { return player ? 256 : 0; }
/* Writes nothing, so the probe's checksum runs over its own buffers as they already are. */
qgen_status qgen_player_read_planes(const qgen_player* player, int layer, uint8_t* red, uint8_t* green,
                                    uint8_t* blue, uint8_t* alpha) {
  (void)player, (void)layer, (void)red, (void)green, (void)blue, (void)alpha;
  return QGEN_OK;
}
qgen_status qgen_player_read_rgba(const qgen_player* player, int layer, uint8_t* rgba) {
  (void)player, (void)layer, (void)rgba;
  return QGEN_OK;
}
int qgen_player_has_text(void) { return 0; }
size_t qgen_player_skipped_text_records(const qgen_player* player) { return player ? 0 : 1; }
size_t qgen_player_skipped_operation_records(const qgen_player* player) { return player ? 0 : 1; }
/* A null handle gets the same message the real interface gives it. */
const char* qgen_player_last_error(const qgen_player* player) { return player ? "" : "no player given"; }
