/* quasmir_gen player: replays texture programs (.bin) into 64 layers of
 * 256 x 256 pixels, exactly as the generator does. A C interface, usable from
 * C and C++, of two libraries: libqgen_player, the fast player built from the
 * generator's engine, and libqgen_player_compact, a static library built for
 * size (see "The compact player" below). A production switches between them
 * by linking the other.
 *
 *   qgen_player* p = qgen_player_create();
 *   if (qgen_player_replay(p, bytes, size, NULL, NULL) == QGEN_OK)
 *     qgen_player_read_rgba(p, 0, pixels);   // 256 * 256 * 4 bytes
 *   qgen_player_free(p);
 *
 * No function ends the process and none lets an exception out; errors are
 * returned as status codes, with a message from qgen_player_last_error.
 * One player may be used by one thread at a time (qgen_player_cancel
 * excepted); separate players are independent and may replay on different
 * threads at once. */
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
  QGEN_ERROR_OUT_OF_MEMORY = 3, /* the player could not get the memory it needs */
  QGEN_ERROR_CANCELLED = 4,     /* the host stopped the replay */
  QGEN_ERROR_BUSY = 5,          /* the player is replaying already (see qgen_player_replay) */
  QGEN_ERROR_CALLBACK = 6       /* the progress function let an exception out (C++ hosts) */
} qgen_status;

/* Called after every record of a replay with the progress in 1024ths (a
 * record cut short by the end of the program may report more). */
typedef void (*qgen_progress_fn)(int32_t progress, void* user_data);

/* The same, for a replay the host may stop: return nonzero to go on, 0 to
 * stop. */
typedef int (*qgen_continue_fn)(int32_t progress, void* user_data);

/* A player with all layers black and transparent; NULL when out of memory. */
QGEN_API qgen_player* qgen_player_create(void);
QGEN_API void qgen_player_free(qgen_player* player);

/* Clears all layers and replays the program (its bytes are copied). Any byte
 * string is a valid program: unknown bytes and out-of-range operands do
 * nothing, and a record cut short by the end reads its missing bytes as 0.
 * progress may be NULL.
 *
 * A replay can take long (some records take a second, and a program may hold
 * thousands): hosts that must stay responsive use
 * qgen_player_replay_cancellable or qgen_player_cancel.
 *
 * A player replays one program at a time: a replay asked for while it is
 * replaying (from its own progress function, or from another thread) is
 * refused with QGEN_ERROR_BUSY and changes nothing, not even the last error.
 * After QGEN_ERROR_OUT_OF_MEMORY, QGEN_ERROR_CANCELLED or QGEN_ERROR_CALLBACK
 * every layer is black and transparent and the player is ready for the next
 * replay. Never free a player from its own progress function. */
QGEN_API qgen_status qgen_player_replay(qgen_player* player, const uint8_t* program, size_t size,
                                        qgen_progress_fn progress, void* user_data);

/* As qgen_player_replay, with a progress function that returns 0 to stop the
 * replay (progress may be NULL). A stopped replay returns
 * QGEN_ERROR_CANCELLED before the next record. */
QGEN_API qgen_status qgen_player_replay_cancellable(qgen_player* player, const uint8_t* program,
                                                    size_t size, qgen_continue_fn progress,
                                                    void* user_data);

/* Asks the replay this player is running to stop; it returns
 * QGEN_ERROR_CANCELLED within the time of the record running when asked
 * (records of many passes stop between passes). Safe from any thread and
 * from a signal handler. Does nothing when the player is not replaying (a
 * cancel that comes as a replay is starting may be missed: ask again). */
QGEN_API void qgen_player_cancel(qgen_player* player);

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

/* Records of the last replay that would have drawn but were skipped because
 * their operation was left out of this build (the compact player built with
 * a list of operations); always 0 in the fast player. Text records skipped
 * for want of text rendering are counted by qgen_player_skipped_text_records
 * instead. */
QGEN_API size_t qgen_player_skipped_operation_records(const qgen_player* player);

/* The message of the last error of this player, "" when the last call
 * succeeded. The string belongs to the player: it stays valid until the next
 * call on the same player other than qgen_player_last_error, the size
 * queries and qgen_player_cancel, or until the player is freed. */
QGEN_API const char* qgen_player_last_error(const qgen_player* player);

/* The compact player (libqgen_player_compact) replays to the same bytes with
 * the plain forms of the operations, no threads and no vector code, and
 * differs in this:
 *   - a replay stops between records only: one long record (a median blur of
 *     many passes) runs to its end before qgen_player_cancel takes effect;
 *   - it never returns QGEN_ERROR_CALLBACK: it is built without exception
 *     support, so a C++ progress function must not let an exception out;
 *   - it returns QGEN_ERROR_OUT_OF_MEMORY only from text records (built with
 *     text); without text a replay allocates nothing;
 *   - built with a list of operations, the records of the others are framed
 *     and stepped over and counted by qgen_player_skipped_operation_records;
 *   - object records (which change no layer) are stepped over. */

#ifdef __cplusplus
}
#endif

#endif
