/* quasmir_gen player: replays texture programs (.bin) into 64 layers of
 * 256 x 256 pixels, exactly as the generator does. A C interface, usable from
 * C and C++.
 *
 *   qgen_player* p = qgen_player_create();
 *   if (qgen_player_replay(p, bytes, size, NULL, NULL) == QGEN_OK)
 *     qgen_player_read_rgba(p, 0, pixels);   // 256 * 256 * 4 bytes
 *   qgen_player_free(p);
 *
 * No function ends the process; errors are returned as status codes, with a
 * message from qgen_player_last_error. One player may be used by one thread
 * at a time; separate players are independent. */
#ifndef QGEN_PLAYER_H
#define QGEN_PLAYER_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QGEN_API __attribute__((visibility("default")))
#else
#define QGEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qgen_player qgen_player;

typedef enum qgen_status {
  QGEN_OK = 0,
  QGEN_ERROR_ARGUMENT = 1,      /* a null pointer or a size that cannot be right */
  QGEN_ERROR_NO_LAYER = 2,      /* a layer number outside 0 .. layer count - 1 */
  QGEN_ERROR_OUT_OF_MEMORY = 3  /* the player could not get the memory it needs */
} qgen_status;

/* Called after every record of a replay with the progress in 1024ths. */
typedef void (*qgen_progress_fn)(int32_t progress, void* user_data);

/* A player with all layers black and transparent; NULL when out of memory. */
QGEN_API qgen_player* qgen_player_create(void);
QGEN_API void qgen_player_free(qgen_player* player);

/* Clears all layers and replays the program (its bytes are copied). Any byte
 * string is a valid program: unknown bytes and out-of-range operands do
 * nothing, and a record cut short by the end reads its missing bytes as 0.
 * progress may be NULL. */
QGEN_API qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                                        qgen_progress_fn progress, void* user_data);

QGEN_API int qgen_player_layer_count(const qgen_player* player);
QGEN_API int qgen_player_width(const qgen_player* player);
QGEN_API int qgen_player_height(const qgen_player* player);

/* Copies one layer as four planes of width * height bytes each, row 0 first.
 * Any plane pointer may be NULL to skip that plane. */
QGEN_API qgen_status qgen_player_read_planes(const qgen_player* player, int layer, uint8_t* red,
                                             uint8_t* green, uint8_t* blue, uint8_t* alpha);

/* Copies one layer as interleaved R, G, B, A bytes: width * height * 4, row 0
 * first. */
QGEN_API qgen_status qgen_player_read_rgba(const qgen_player* player, int layer, uint8_t* rgba);

/* 1 when this build renders text records; 0 when it was built without text,
 * in which case text records are framed and stepped over, and counted. */
QGEN_API int qgen_player_has_text(void);

/* Text records of the last replay that would have drawn but were skipped
 * because this build has no text rendering (always 0 with text). */
QGEN_API size_t qgen_player_skipped_text_records(const qgen_player* player);

/* The message of the last error of this player, "" when there was none. */
QGEN_API const char* qgen_player_last_error(const qgen_player* player);

#ifdef __cplusplus
}
#endif

#endif
