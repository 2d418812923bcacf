// Running out of memory while the host creates an instance (the one entry
// that allocates once the module is loaded: preparing and state calls reuse
// what construction made): the factory answers with a result code and never
// lets std::bad_alloc out of the module. This executable's operator new, which
// the dlopened module uses too, starts refusing after a chosen number of
// allocations; the call is repeated with the refusal moved one allocation
// later until it gets through.
#include <cstdlib>
#include <new>

#include "tests/host/vst3_test_host.h"

namespace {

// Allocations the calling thread may still make; negative: no limit.
thread_local long allowance = -1;
thread_local bool refusedAny = false;

bool refuse() noexcept {
  if (allowance < 0) return false;
  if (allowance == 0) return refusedAny = true;
  --allowance;
  return false;
}

void* allocate(std::size_t n) {
  if (refuse()) throw std::bad_alloc();
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t a) {
  if (refuse()) throw std::bad_alloc();
  const std::size_t align = static_cast<std::size_t>(a);
  const std::size_t size = (n + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, size == 0 ? align : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return refuse() ? nullptr : std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return refuse() ? nullptr : std::malloc(n == 0 ? 1 : n);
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

using namespace Steinberg;

namespace {

constexpr long kMaxAttempts = 5000;

// Runs `call` with memory running out after 0, 1, 2, ... allocations until it
// returns kResultOk; every refused attempt must answer kOutOfMemory. Returns
// how many attempts were refused (-1 when the call never got through).
template <class Call>
long refusalsUntilSuccess(const char* what, Call&& call) {
  for (long allowed = 0; allowed < kMaxAttempts; ++allowed) {
    allowance = allowed;
    refusedAny = false;
    tresult result = kInternalError;
    bool threw = false;
    try {
      result = call();
    } catch (...) {
      threw = true;
    }
    allowance = -1;
    const bool exhausted = refusedAny;
    EXPECT_FALSE(threw) << what << " let an exception out after " << allowed << " allocations";
    if (threw) return -1;
    if (!exhausted) {
      EXPECT_EQ(result, kResultOk) << what;
      return allowed;
    }
    if (result != kResultOk) {
      EXPECT_EQ(result, kOutOfMemory) << what << " after " << allowed << " allocations";
    }
  }
  ADD_FAILURE() << what << " never got through";
  return -1;
}

}  // namespace

TEST(OutOfMemory, CreatingAnInstanceAnswersOutOfMemory) {
  // A refused creation leaves nothing behind (the sanitized build checks for leaks).
  ASSERT_NE(vst3_test::factory(), nullptr);  // the module is loaded before memory runs short
  const TUID& cid = vst3_test::classId();
  void* obj = nullptr;
  const long refusals = refusalsUntilSuccess("createInstance", [&] {
    obj = nullptr;
    const tresult r = vst3_test::factory()->createInstance(cid, Vst::IComponent::iid, &obj);
    if (r != kResultOk) {
      EXPECT_EQ(obj, nullptr);
    }
    return r;
  });
  EXPECT_GT(refusals, 0) << "creating an instance allocates";
  ASSERT_NE(obj, nullptr);
  static_cast<Vst::IComponent*>(obj)->release();
}
