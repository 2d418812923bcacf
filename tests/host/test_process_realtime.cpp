// process() runs on the host's audio thread: whatever a host sends with it
// (points in many queues, program changes, tempo, bypass, latency-mode,
// routing-mode and circuit switches, mono or stereo, 32 or 64 bit) the call
// allocates nothing and takes no lock.
//
// This executable replaces the global allocator and the mutex entry points.
// The module is dlopened, but it takes operator new, malloc and
// pthread_mutex_lock from the process's global scope, where this executable
// comes first, so the module's own calls are counted too (checked below).
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"
#include "plugin/parameter_table.h"
#include "tests/host/vst3_test_host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VURU_TEST_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VURU_TEST_SANITIZER_OWNS_MALLOC 1
#endif
#endif

namespace {

thread_local bool watching = false;
std::atomic<long> watchedAllocations{0};
std::atomic<long> watchedLocks{0};

void noteAllocation() noexcept {
  if (watching) watchedAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
  noteAllocation();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
  noteAllocation();
  const std::size_t align = static_cast<std::size_t>(a);
  const std::size_t size = (n + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, size == 0 ? align : size)) return p;
  throw std::bad_alloc();
}

template <class Fn>
Fn nextSymbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  noteAllocation();
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  noteAllocation();
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

extern "C" {

#if !defined(VURU_TEST_SANITIZER_OWNS_MALLOC)
// The C allocator too (the C++ run-time's own containers and streams use it);
// a sanitizer that brings its own allocator keeps these entry points.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  noteAllocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  noteAllocation();
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  noteAllocation();
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* aligned_alloc(std::size_t align, std::size_t n) {
  noteAllocation();
  return __libc_memalign(align, n);
}
void* memalign(std::size_t align, std::size_t n) {
  noteAllocation();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  noteAllocation();
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
#endif

int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
  static const auto real = nextSymbol<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  if (watching) watchedLocks.fetch_add(1, std::memory_order_relaxed);
  return real(m);
}

int pthread_mutex_trylock(pthread_mutex_t* m) noexcept {
  static const auto real = nextSymbol<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  if (watching) watchedLocks.fetch_add(1, std::memory_order_relaxed);
  return real(m);
}

}  // extern "C"

using namespace Steinberg;
using varnholt::host::kProgramChangeId;
using varnholt::host::VarnholtVst3Component;
using vst3_test::Buffers;
using vst3_test::Instance;
using vuru::ParameterChanges;

namespace {

namespace params = varnholt::plugin;

struct Counts {
  long allocations = 0;
  long locks = 0;
  std::uint64_t stateMutex = 0;
};

// What the calling thread did while `fn` ran; `component` is the module's
// object behind the interface pointer, whose instance's state mutex is watched.
template <class Fn>
Counts countDuring(Vst::IComponent* component, Fn&& fn) {
  auto& mutex = static_cast<VarnholtVst3Component*>(component)->instance().stateMutex;
  mutex.watchThread(std::this_thread::get_id());
  watchedAllocations.store(0);
  watchedLocks.store(0);
  watching = true;
  fn();
  watching = false;
  return {watchedAllocations.load(), watchedLocks.load(), mutex.acquisitionsByWatchedThread()};
}

// Deterministic values in [0, 1).
struct Lcg {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0;
  }
};

// A normalized value that selects choice `k` of a parameter with `steps` + 1 choices.
double choice(int k, int steps) { return static_cast<double>(k % (steps + 1)) / steps; }

// The block sizes: no audio, one frame, odd lengths, the instance's chunk
// edges and the largest block the setup allows.
constexpr int kLengths[] = {512, 0, 1, 2047, 2048, 2049, 4096, 333, 64, 4095, 1500, 7};
constexpr int kMaxBlock = 4096;

// Fills `changes` for block `b` of `length` frames: three points in a queue
// for every table parameter, the structural switches and bypass toggled inside
// the block, a program change and queues for ids the module does not know, so
// that more queues arrive than are split sample-accurately.
void fillChanges(ParameterChanges& changes, int b, int length, Lcg& rng) {
  changes.clear();
  const int span = length > 0 ? length : 1;
  for (Vst::ParamID id = 0; id < params::kNumParameters; ++id) {
    const int steps = params::getParameterMetadata()[id].steps;
    for (int k = 0; k < 3; ++k) {
      const int offset = (k * span) / 3 + static_cast<int>(rng.next() * (span / 3));
      double value = rng.next();
      if (steps > 0) value = choice(b + k + static_cast<int>(id), steps);
      if (id == params::kParamMasterBypass || id == params::kParamZeroLatency || id == params::kParamFreeze ||
          id == params::kParamSpringCrash) {
        value = (b + k) % 2 == 0 ? 1.0 : 0.0;
      }
      changes.add(id, offset, value);
    }
  }
  changes.add(kProgramChangeId, span / 2, static_cast<double>((b * 17) % varnholt::host::kProgramCount) /
                                              varnholt::host::kLastProgram);
  for (Vst::ParamID id = 2000; id < 2004; ++id) changes.add(id, span / 4, 0.5);
}

struct Layout {
  const char* name;
  Vst::SpeakerArrangement in, out;
  int inChannels, outChannels;
  bool wide;
  double rate;
};

constexpr Layout kLayouts[] = {
    {"stereo 32-bit 48 kHz", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2, false, 48000.0},
    {"mono to stereo 64-bit 44.1 kHz", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, 1, 2, true, 44100.0},
    {"mono 32-bit 96 kHz", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, 1, 1, false, 96000.0},
    {"stereo 64-bit 192 kHz", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2, true, 192000.0},
};

}  // namespace

TEST(ProcessRealtime, TheCountersSeeTheModulesAllocationsAndLocks) {
  Instance p;
  p.start();
  // Creating an instance allocates inside the module; saving state locks the
  // instance's state mutex there.
  const Counts creating = countDuring(p.component, [] {
    void* obj = nullptr;
    ASSERT_EQ(vst3_test::factory()->createInstance(vst3_test::classId(), Vst::IComponent::iid, &obj), kResultOk);
    static_cast<Vst::IComponent*>(obj)->release();
  });
  EXPECT_GT(creating.allocations, 0);
  vuru::MemoryStream stream;
  const Counts saving = countDuring(p.component, [&] { p.component->getState(&stream); });
  EXPECT_GT(saving.locks, 0);
  EXPECT_GT(saving.stateMutex, 0u);
}

TEST(ProcessRealtime, ProcessAllocatesNothingAndTakesNoLock) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    Instance p;
    Vst::SpeakerArrangement in = layout.in;
    Vst::SpeakerArrangement out = layout.out;
    ASSERT_EQ(p.processor->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    p.start(layout.rate, layout.wide ? Vst::kSample64 : Vst::kSample32, kMaxBlock);

    Buffers buffers(layout.inChannels, layout.outChannels, kMaxBlock, layout.wide);
    ParameterChanges changes(64, 8);
    Vst::ProcessContext context{};
    context.sampleRate = layout.rate;
    Lcg rng{41};
    double energy = 0.0;
    int blocks = 0;
    for (int round = 0; round < 3; ++round) {
      for (int length : kLengths) {
        const int b = blocks++;
        buffers.fillNoise(static_cast<std::uint32_t>(b + 1));
        fillChanges(changes, b, length, rng);
        // Tempo valid, out of range or missing; now and then no context at all.
        context.state = b % 4 == 3 ? 0 : Vst::ProcessContext::kTempoValid;
        context.tempo = b % 5 == 4 ? 1000.0 : 60.0 + 11.0 * b;
        Vst::ProcessContext* ctx = b % 6 == 5 ? nullptr : &context;
        ParameterChanges* queues = b % 7 == 6 ? nullptr : &changes;

        tresult result = kResultFalse;
        const Counts during =
            countDuring(p.component, [&] { result = buffers.process(p.processor, 0, length, queues, ctx); });
        ASSERT_EQ(result, kResultOk) << "block " << b;
        EXPECT_EQ(during.allocations, 0) << "block " << b << " of " << length << " frames";
        EXPECT_EQ(during.locks, 0) << "block " << b;
        EXPECT_EQ(during.stateMutex, 0u) << "block " << b;
        for (int c = 0; c < layout.outChannels; ++c) {
          for (int i = 0; i < length; ++i) {
            const double v = layout.wide ? buffers.out64(c, i) : buffers.out32(c, i);
            ASSERT_TRUE(std::isfinite(v)) << "block " << b << " channel " << c << " frame " << i;
            energy += v * v;
          }
        }
      }
    }
    EXPECT_GT(energy, 0.0) << "the blocks must have produced sound";
  }
}
