#include "engine/parallel.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "engine/fatal.h"

namespace qgen {

using Call = void (*)(void*, int, int, int);
constexpr int kMaxBands = 0xFFFF;
constexpr std::chrono::microseconds kAwakeAfterCall{1000};

struct Helper {
  std::mutex held;                 // by the Team that uses the helper
  std::atomic<bool> active{false};  // a Team holds the helper
  // The round in the high 32 bits, the round's number of bands in the next
  // 16 and the next unclaimed band in the low 16. The number of bands lives
  // in the same word as the claims: read from anywhere else, a helper still
  // holding the finished round's word could take the next round's larger
  // number for its own and claim a band of the next job before that job is
  // published, while the caller resets the count of finished bands.
  std::atomic<uint64_t> state{0};
  std::atomic<int> done{0};  // bands of the round finished
  uint32_t round = 0;
  // The round's job, read by the helper only under a round it can claim.
  std::atomic<int> count{0};
  std::atomic<void*> context{nullptr};
  std::atomic<Call> call{nullptr};
  // The first failure of the round's bands, on either thread; the caller
  // rethrows it once every band is done, so nothing leaves a thread and no
  // band outlives the call.
  std::mutex failureLock;
  std::exception_ptr failure;

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }

  // Claims the next band of the current round and runs it; false when none
  // is left. The claim succeeds only if the round has not changed since the
  // job was read.
  bool Claim(int thread) {
    uint64_t s = state.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t index = static_cast<uint32_t>(s & 0xFFFF);
      const int n = static_cast<int>((s >> 16) & 0xFFFF);
      if ((s >> 32) == 0 || static_cast<int>(index) >= n) return false;
      const int total = count.load(std::memory_order_relaxed);
      void* const c = context.load(std::memory_order_relaxed);
      const Call f = call.load(std::memory_order_relaxed);
      if (state.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        RunBand(f, c, thread, static_cast<int>(int64_t{total} * index / n),
                static_cast<int>(int64_t{total} * (index + 1) / n));
        done.fetch_add(1, std::memory_order_release);
        return true;
      }
    }
  }

  void RunBand(Call f, void* c, int thread, int begin, int end) noexcept {
    try {
      // A fatal failure on the helper becomes an exception, reported on the
      // caller's thread (a handler may show a window, which only the caller's
      // thread may do).
      const InheritedContainment containment(thread != 0);
      f(c, thread, begin, end);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  }

  // The helper thread: bands while a Team holds it, sleep otherwise. While
  // held it spins for the next band, yielding now and then in case it
  // shares a core with the caller.
  void Serve() {
    for (unsigned spins = 0;;) {
      if (Claim(1)) {
        spins = 0;
        continue;
      }
      if (active.load(std::memory_order_acquire)) {
        if (++spins % 256 == 0)
          std::this_thread::yield();
        else
          Pause();
        continue;
      }
      if (AwaitNextTeam()) continue;
      active.wait(false, std::memory_order_acquire);
    }
  }

  // A replay calls operation after operation, each holding the helper for a
  // fraction of a millisecond; a thread put to sleep takes tens of
  // microseconds to wake, and meanwhile the caller works alone. So after a
  // call lets go, the helper keeps watching for the next one for a while
  // before it sleeps. True when a call took it in that time.
  bool AwaitNextTeam() {
    const auto until = std::chrono::steady_clock::now() + kAwakeAfterCall;
    for (unsigned spins = 1;; ++spins) {
      if (active.load(std::memory_order_acquire)) return true;
      if (spins % 64 == 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
      } else {
        Pause();
      }
    }
  }
};

namespace {

// The helper, started on first use and kept for the life of the process
// (it sleeps between calls); null on a single core or when no thread can be
// started.
Helper* TheHelper() {
  static Helper* const helper = []() -> Helper* {
    if (ParallelWorkers() < 2) return nullptr;
    Helper* h = new (std::nothrow) Helper;
    if (!h) return nullptr;
    try {
      std::thread([h] { h->Serve(); }).detach();
    } catch (const std::system_error&) {
      delete h;
      return nullptr;
    }
    return h;
  }();
  return helper;
}

}  // namespace

Team::Team() {
  Helper* h = TheHelper();
  if (!h || !h->held.try_lock()) return;
  helper_ = h;
  h->active.store(true, std::memory_order_release);
  h->active.notify_one();
}

Team::~Team() {
  if (!helper_) return;
  helper_->active.store(false, std::memory_order_release);
  helper_->held.unlock();
}

void Team::RunJob(int count, int bands, void* context, Call call) {
  if (bands > count) bands = count;
  if (bands > kMaxBands) bands = kMaxBands;
  if (bands < 1) return;
  if (!helper_) {
    for (int i = 0; i < bands; ++i)
      call(context, 0, static_cast<int>(int64_t{count} * i / bands),
           static_cast<int>(int64_t{count} * (i + 1) / bands));
    return;
  }
  Helper& h = *helper_;
  h.count.store(count, std::memory_order_relaxed);
  h.context.store(context, std::memory_order_relaxed);
  h.call.store(call, std::memory_order_relaxed);
  h.done.store(0, std::memory_order_relaxed);
  // A new round with its first band unclaimed; the job above is published
  // with it.
  if (++h.round == 0) h.round = 1;
  h.state.store(uint64_t{h.round} << 32 | uint64_t(bands) << 16, std::memory_order_release);
  while (h.Claim(0)) {
  }
  while (h.done.load(std::memory_order_acquire) < bands) Helper::Pause();
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> lock(h.failureLock);
    failure = std::exchange(h.failure, nullptr);
  }
  if (!failure) return;
  if (!FatalContainment::active()) {
    try {
      std::rethrow_exception(failure);
    } catch (const ResourceFailure& f) {
      Fatal(f.what());
    }
  }
  std::rethrow_exception(failure);
}

}  // namespace qgen
