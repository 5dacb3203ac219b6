/* The player's C interface, used from C. Argument: the examples folder. */
#define _POSIX_C_SOURCE 200809L
#include <qgen/player.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                          \
    }                                                                      \
  } while (0)

static int progress_calls = 0;
static int last_progress = -1;
static void on_progress(int32_t value, void* user) {
  ++progress_calls;
  last_progress = value;
  CHECK(user == &progress_calls);
}

static int all_zero(const unsigned char* p, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i)
    if (p[i]) return 0;
  return 1;
}

/* A plasma on layer 0, then the same perlin record many times over: a
 * program that takes a while, with something on layer 0 from its start. */
static unsigned char* long_program(size_t records, size_t* size) {
  static const unsigned char plasma[] = {2, 0, 15, 16, 7};
  static const unsigned char perlin[] = {5, 1, 15, 40, 200, 3};
  unsigned char* p = malloc(sizeof plasma + records * sizeof perlin);
  size_t i;
  memcpy(p, plasma, sizeof plasma);
  for (i = 0; i < records; ++i) memcpy(p + sizeof plasma + i * sizeof perlin, perlin, sizeof perlin);
  *size = sizeof plasma + records * sizeof perlin;
  return p;
}

/* Stops after `stop_after` calls. */
static int calls_until_stop = 0;
static int stop_after(int32_t value, void* user) {
  (void)value;
  (void)user;
  return ++calls_until_stop < 3;
}

/* Tries to replay the same player again from inside its replay. */
static qgen_status inner_status = QGEN_OK;
static void replay_again(int32_t value, void* user) {
  static const unsigned char clear[] = {4, 0, 15};
  (void)value;
  inner_status = qgen_player_replay((qgen_player*)user, clear, sizeof clear, NULL, NULL);
}

static void* cancel_soon(void* player) {
  struct timespec pause = {0, 50 * 1000 * 1000};
  nanosleep(&pause, NULL);
  qgen_player_cancel((qgen_player*)player);
  return NULL;
}

/* Two players replaying on two threads at once get what each gets alone. */
struct job {
  const unsigned char* program;
  size_t size;
  unsigned char* layer;
  qgen_status status;
};
static void* replay_job(void* arg) {
  struct job* j = (struct job*)arg;
  qgen_player* p = qgen_player_create();
  j->status = p ? qgen_player_replay(p, j->program, j->size, NULL, NULL) : QGEN_ERROR_OUT_OF_MEMORY;
  if (p && j->status == QGEN_OK) j->status = qgen_player_read_rgba(p, 1, j->layer);
  qgen_player_free(p);
  return NULL;
}
static void check_two_threads(void) {
  enum { L = 256 * 256 * 4 };
  size_t size;
  unsigned char* program = long_program(100, &size);
  static unsigned char alone[L], first[L], second[L];
  struct job a = {0}, b = {0};
  pthread_t ta, tb;
  a.program = b.program = program;
  a.size = b.size = size;
  a.layer = alone;
  replay_job(&a);
  CHECK(a.status == QGEN_OK);
  a.layer = first;
  b.layer = second;
  CHECK(pthread_create(&ta, NULL, replay_job, &a) == 0);
  CHECK(pthread_create(&tb, NULL, replay_job, &b) == 0);
  pthread_join(ta, NULL);
  pthread_join(tb, NULL);
  CHECK(a.status == QGEN_OK && b.status == QGEN_OK);
  CHECK(memcmp(first, alone, L) == 0 && memcmp(second, alone, L) == 0);
  free(program);
}

/* Stopping a replay, by the progress function or from another thread: its
 * own status, black layers, and the next replay is right. Replaying again
 * from inside a replay is refused. */
static void check_stopping(const unsigned char* program, size_t size) {
  enum { N = 256 * 256 };
  static unsigned char rgba[N * 4], expected[N * 4];
  size_t long_size;
  unsigned char* slow = long_program(20000, &long_size);
  pthread_t thread;
  qgen_player* p = qgen_player_create();
  CHECK(p != NULL);
  if (!p) return;
  CHECK(qgen_player_replay(p, program, size, NULL, NULL) == QGEN_OK);
  CHECK(qgen_player_read_rgba(p, 1, expected) == QGEN_OK);

  /* The progress function says stop at its third call. */
  CHECK(qgen_player_replay_cancellable(p, slow, long_size, stop_after, NULL) == QGEN_ERROR_CANCELLED);
  CHECK(calls_until_stop == 3);
  CHECK(strstr(qgen_player_last_error(p), "cancel") != NULL);
  CHECK(qgen_player_read_rgba(p, 0, rgba) == QGEN_OK && all_zero(rgba, sizeof rgba));
  CHECK(qgen_player_replay(p, program, size, NULL, NULL) == QGEN_OK);
  CHECK(qgen_player_read_rgba(p, 1, rgba) == QGEN_OK && memcmp(rgba, expected, sizeof rgba) == 0);

  /* Another thread cancels a replay that would run for minutes. */
  CHECK(pthread_create(&thread, NULL, cancel_soon, p) == 0);
  CHECK(qgen_player_replay(p, slow, long_size, NULL, NULL) == QGEN_ERROR_CANCELLED);
  pthread_join(thread, NULL);
  CHECK(qgen_player_read_rgba(p, 0, rgba) == QGEN_OK && all_zero(rgba, sizeof rgba));
  CHECK(qgen_player_replay(p, program, size, NULL, NULL) == QGEN_OK);
  CHECK(qgen_player_read_rgba(p, 1, rgba) == QGEN_OK && memcmp(rgba, expected, sizeof rgba) == 0);

  /* A cancel while idle does not stop the next replay. */
  qgen_player_cancel(p);
  CHECK(qgen_player_replay(p, program, size, NULL, NULL) == QGEN_OK);

  /* A replay from inside the replay is refused; the outer one goes on. */
  CHECK(qgen_player_replay(p, program, size, replay_again, p) == QGEN_OK);
  CHECK(inner_status == QGEN_ERROR_BUSY);
  CHECK(qgen_player_read_rgba(p, 1, rgba) == QGEN_OK && memcmp(rgba, expected, sizeof rgba) == 0);

  qgen_player_free(p);
  free(slow);
}

int main(int argc, char** argv) {
  enum { N = 256 * 256 };
  static unsigned char rgba[N * 4], again[N * 4], r[N], g[N], b[N], a[N];
  /* A text record, a spot, an unknown byte and a text naming no layer. */
  static const unsigned char program[] = {26, 0, 15, 0, 2, 'A', 'b', 40, 0, 1, 1, 15, 255, 200,
                                          26, 64, 15, 0, 1, 'x', 30, 0};
  char path[4096];
  FILE* f;
  unsigned char* showcase;
  long size;
  size_t i;
  qgen_player* p = qgen_player_create();
  CHECK(p != NULL);
  if (!p || argc != 2) return 1;
  CHECK(qgen_player_layer_count(p) == 64);
  CHECK(qgen_player_width(p) == 256 && qgen_player_height(p) == 256);

  /* A program from memory, with progress after every record. */
  CHECK(qgen_player_replay(p, program, sizeof program, on_progress, &progress_calls) == QGEN_OK);
  CHECK(progress_calls == 4 && last_progress == 1024);
  CHECK(qgen_player_read_rgba(p, 1, rgba) == QGEN_OK);
  CHECK(rgba[4 * (128 * 256 + 128)] == 255 && rgba[4 * (128 * 256 + 128) + 3] == 255);
  CHECK(qgen_player_read_planes(p, 0, r, NULL, NULL, a) == QGEN_OK);
  CHECK(qgen_player_skipped_operation_records(p) == 0);
  if (qgen_player_has_text()) {
    CHECK(qgen_player_skipped_text_records(p) == 0);
    CHECK(!all_zero(r, N));
  } else {
    CHECK(qgen_player_skipped_text_records(p) == 1);
    CHECK(all_zero(r, N) && all_zero(a, N));
  }

  /* Planes and interleaved pixels agree; a replay of the same bytes gives the same. */
  CHECK(qgen_player_read_planes(p, 1, r, g, b, a) == QGEN_OK);
  for (i = 0; i < N; ++i)
    if (rgba[4 * i] != r[i] || rgba[4 * i + 1] != g[i] || rgba[4 * i + 2] != b[i] || rgba[4 * i + 3] != a[i]) break;
  CHECK(i == N);
  CHECK(qgen_player_replay(p, program, sizeof program, NULL, NULL) == QGEN_OK);
  CHECK(qgen_player_read_rgba(p, 1, again) == QGEN_OK);
  CHECK(memcmp(rgba, again, sizeof rgba) == 0);

  /* Mistakes are reported, not fatal. */
  CHECK(qgen_player_read_rgba(p, 64, rgba) == QGEN_ERROR_NO_LAYER);
  CHECK(strstr(qgen_player_last_error(p), "64") != NULL);
  CHECK(qgen_player_read_rgba(p, -1, rgba) == QGEN_ERROR_NO_LAYER);
  CHECK(qgen_player_read_rgba(p, 0, NULL) == QGEN_ERROR_ARGUMENT);
  CHECK(qgen_player_replay(p, NULL, 5, NULL, NULL) == QGEN_ERROR_ARGUMENT);
  CHECK(qgen_player_replay(NULL, program, 1, NULL, NULL) == QGEN_ERROR_ARGUMENT);
  CHECK(qgen_player_read_rgba(p, 0, rgba) == QGEN_OK && qgen_player_last_error(p)[0] == '\0');

  /* An empty program leaves every layer black and transparent. */
  CHECK(qgen_player_replay(p, NULL, 0, NULL, NULL) == QGEN_OK);
  CHECK(qgen_player_read_rgba(p, 1, rgba) == QGEN_OK && all_zero(rgba, sizeof rgba));

  /* A stored example. */
  snprintf(path, sizeof path, "%s/showcase.bin", argv[1]);
  f = fopen(path, "rb");
  CHECK(f != NULL);
  if (f) {
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    showcase = malloc((size_t)size);
    CHECK(fread(showcase, 1, (size_t)size, f) == (size_t)size);
    fclose(f);
    CHECK(qgen_player_replay(p, showcase, (size_t)size, NULL, NULL) == QGEN_OK);
    CHECK(qgen_player_read_rgba(p, 0, rgba) == QGEN_OK && !all_zero(rgba, sizeof rgba));
    free(showcase);
  }

  qgen_player_free(p);
  qgen_player_free(NULL);
  qgen_player_cancel(NULL);
  check_stopping(program, sizeof program);
  check_two_threads();
  printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
  return failures ? 1 : 0;
}
