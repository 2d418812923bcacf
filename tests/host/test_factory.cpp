// The module's entry points and class factory, as a host's scanner sees them.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::factory;

namespace {

// Checks what the loaded module's factory reports, refuses and creates, and how it and the
// exported entry points behave when called directly. The tests share the one factory that
// factory() returns, so each must leave it usable for the next. Class information is read through
// the three generations of the factory interface and compared both with fixed values and between
// forms. Interfaces fetched through queryFactory or createInstance carry a reference that the test
// releases itself. This array is the class id that all three forms must report.
const std::uint8_t kExpectedCid[16] = {0xCA, 0x74, 0x0D, 0xEF, 0x53, 0x50, 0x49, 0x43,
                                       0x45, 0x53, 0x41, 0x56, 0x00, 0x01, 0x00, 0x02};

// Keeps the low byte of each character up to the terminating zero, which is exact for ASCII only:
// 0x0056 becomes 'V', but 0x0141 would become 'A'.
std::string narrow(const char16* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

// The caller owns the returned reference and must pass the iid that belongs to T, because the cast
// from void* checks nothing. A failed query is recorded without ending the test, so callers test
// the pointer for null.
template <class T>
T* queryFactory(const TUID iid) {
  void* out = nullptr;
  EXPECT_EQ(factory()->queryInterface(iid, &out), kResultOk);
  return static_cast<T*>(out);
}

}  // namespace

TEST(Factory, ReportsTheVendorAndOneClass) {
  PFactoryInfo info{};
  ASSERT_EQ(factory()->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Orrinwake Audio");
  // Compares just the seven characters of the prefix; the address after it is left open.
  EXPECT_EQ(std::strncmp(info.email, "mailto:", 7), 0) << info.email;
  EXPECT_NE(std::string(info.url), "");
  EXPECT_EQ(info.flags, 16);
  EXPECT_EQ(factory()->getFactoryInfo(nullptr), kInvalidArgument);
  EXPECT_EQ(factory()->countClasses(), 1);
}

TEST(Factory, ClassInformationAgreesInAllThreeForms) {
  PClassInfo info{};
  ASSERT_EQ(factory()->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(std::memcmp(info.cid, kExpectedCid, 16), 0);
  EXPECT_EQ(info.cardinality, 2147483647);
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.name, "ORRINWAKE Vuru");

  auto* f2 = queryFactory<IPluginFactory2>(IPluginFactory2::iid);
  auto* f3 = queryFactory<IPluginFactory3>(IPluginFactory3::iid);
  ASSERT_NE(f2, nullptr);
  ASSERT_NE(f3, nullptr);
  PClassInfo2 info2{};
  PClassInfoW infoW{};
  ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
  ASSERT_EQ(f3->getClassInfoUnicode(0, &infoW), kResultOk);
  // `info2` is checked against literals first, so the later comparisons of `infoW` with `info2`
  // tie the wide form to the same values.
  EXPECT_EQ(std::memcmp(info2.cid, kExpectedCid, 16), 0);
  EXPECT_EQ(std::memcmp(infoW.cid, kExpectedCid, 16), 0);
  EXPECT_STREQ(info2.name, "ORRINWAKE Vuru");
  EXPECT_STREQ(info2.subCategories, "Fx|Reverb|Distortion");
  EXPECT_STREQ(info2.vendor, "Orrinwake Audio");
  EXPECT_STREQ(info2.version, "1.0.0");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.7.12");
  EXPECT_EQ(info2.classFlags, 2u);
  // The wide form is the narrow one widened character by character.
  EXPECT_EQ(narrow(infoW.name), info2.name);
  EXPECT_EQ(narrow(infoW.vendor), info2.vendor);
  EXPECT_EQ(narrow(infoW.version), info2.version);
  EXPECT_EQ(narrow(infoW.sdkVersion), info2.sdkVersion);
  // The category fields are narrow strings even in the wide structure, so they need no conversion.
  EXPECT_STREQ(infoW.category, info2.category);
  EXPECT_STREQ(infoW.subCategories, info2.subCategories);
  EXPECT_EQ(infoW.classFlags, info2.classFlags);
  EXPECT_EQ(infoW.cardinality, info2.cardinality);
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
  f2->release();
  f3->release();
}

TEST(Factory, RefusesBadClassQueries) {
  auto* f3 = queryFactory<IPluginFactory3>(IPluginFactory3::iid);
  PClassInfo info{};
  PClassInfo2 info2{};
  PClassInfoW infoW{};
  // With one class, 0 is the only valid index: 1 is the first past the end and -1 lies below the
  // range. The last case pairs the valid index with a null pointer, so only the pointer can cause
  // the refusal.
  struct Case {
    int32 index;
    bool nullInfo;
  } cases[] = {{1, false}, {-1, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // IPluginFactory3 derives from the two older interfaces, so one pointer reaches all three
    // query methods.
    EXPECT_EQ(f3->getClassInfo(c.index, c.nullInfo ? nullptr : &info), kInvalidArgument);
    EXPECT_EQ(f3->getClassInfo2(c.index, c.nullInfo ? nullptr : &info2), kInvalidArgument);
    EXPECT_EQ(f3->getClassInfoUnicode(c.index, c.nullInfo ? nullptr : &infoW), kInvalidArgument);
  }
  // Starts as a non-null dummy, so finding null afterwards proves that the factory cleared it. It
  // must never be dereferenced.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory()->queryInterface(Vst::IComponent::iid, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory()->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
  f3->release();
}

TEST(Factory, CreatesOnlyItsClassAndOnlyKnownInterfaces) {
  TUID otherCid;
  std::memcpy(otherCid, kExpectedCid, 16);
  // Flips the lowest bit of the last byte, 0x02 to 0x03. An id match that skipped that byte would
  // wrongly accept this one.
  otherCid[15] ^= 1;
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory()->createInstance(otherCid, Vst::IComponent::iid, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);

  // The right class with an interface it does not have: nothing is handed
  // out and the object is freed again (the sanitized build sees a leak).
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(factory()->createInstance(vst3_test::classId(), IPluginFactory::iid, &out), kNoInterface);
  EXPECT_EQ(out, nullptr);

  // Each call nulls one argument and keeps the other two valid, so every check is exercised on its
  // own.
  EXPECT_EQ(factory()->createInstance(nullptr, Vst::IComponent::iid, &out), kInvalidArgument);
  EXPECT_EQ(factory()->createInstance(vst3_test::classId(), nullptr, &out), kInvalidArgument);
  EXPECT_EQ(factory()->createInstance(vst3_test::classId(), Vst::IComponent::iid, nullptr), kInvalidArgument);
}

TEST(Factory, EveryInterfaceOfAnInstanceIsOneObjectHeldOnlyByTheCaller) {
  // Each of these serves once as the interface asked for at creation, so the reference count must
  // come out right whichever one the caller starts from.
  const TUID* iids[] = {&FUnknown::iid.toTUID(),
                        &IPluginBase::iid.toTUID(),
                        &Vst::IComponent::iid.toTUID(),
                        &Vst::IAudioProcessor::iid.toTUID(),
                        &Vst::IEditController::iid.toTUID(),
                        &Vst::IUnitInfo::iid.toTUID(),
                        &Vst::IProcessContextRequirements::iid.toTUID()};
  for (const TUID* iid : iids) {
    void* obj = nullptr;
    ASSERT_EQ(factory()->createInstance(vst3_test::classId(), *iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // Works for every entry in the table because each interface begins with the FUnknown methods,
    // whatever its concrete type.
    auto* unknown = static_cast<FUnknown*>(obj);
    // All interfaces answer with the same identity object.
    void* a = nullptr;
    // `a` comes straight from the interface under test and `b` by way of IAudioProcessor.
    // Interface pointers of one object may differ, but both routes must end at the same FUnknown.
    void* b = nullptr;
    ASSERT_EQ(unknown->queryInterface(FUnknown::iid, &a), kResultOk);
    void* processor = nullptr;
    ASSERT_EQ(unknown->queryInterface(Vst::IAudioProcessor::iid, &processor), kResultOk);
    ASSERT_EQ(static_cast<FUnknown*>(processor)->queryInterface(FUnknown::iid, &b), kResultOk);
    EXPECT_EQ(a, b);
    // The expected count goes from 1 at creation to 4 after the three queries, back to 1 after
    // these releases, and to 0 with the final one below.
    static_cast<FUnknown*>(a)->release();
    static_cast<FUnknown*>(b)->release();
    static_cast<FUnknown*>(processor)->release();
    // After the queries are returned, the caller's reference is the only one.
    EXPECT_EQ(unknown->release(), 0u);
  }
}

TEST(Factory, SurvivesBeingReleasedTooOften) {
  using GetFactory = IPluginFactory* (*)();
  IPluginFactory* f = factory();
  // A factory that deleted itself when its count ran out would leave `f` dangling for the calls
  // that follow.
  for (int i = 0; i < 10; ++i) f->release();
  // Still usable, and the entry point keeps handing out the same object.
  EXPECT_EQ(f->countClasses(), 1);
  // RTLD_NOLOAD yields a handle only if the library is already loaded, so this finds the same
  // module instance that factory() uses rather than loading another. The handle still counts as an
  // open, which dlclose balances.
  void* lib = dlopen(vuru::bundleLibraryPath(VURU_TEST_BUNDLE).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto entry = reinterpret_cast<GetFactory>(dlsym(lib, "GetPluginFactory"));
  ASSERT_NE(entry, nullptr);
  IPluginFactory* again = entry();
  EXPECT_EQ(again, f);
  PClassInfo info{};
  EXPECT_EQ(again->getClassInfo(0, &info), kResultOk);
  again->release();
  dlclose(lib);
}

TEST(Factory, ModuleEntryPointsSucceed) {
  // Must come before the dlopen below, which would return null for a library not yet loaded.
  ASSERT_NE(factory(), nullptr);  // loads the module
  void* lib = dlopen(vuru::bundleLibraryPath(VURU_TEST_BUNDLE).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "ModuleEntry"));
  auto exitFn = reinterpret_cast<bool (*)()>(dlsym(lib, "ModuleExit"));
  auto bEntry = reinterpret_cast<bool (*)(void*)>(dlsym(lib, "bundleEntry"));
  auto bExit = reinterpret_cast<bool (*)()>(dlsym(lib, "bundleExit"));
  ASSERT_TRUE(entry && exitFn && bEntry && bExit);
  // The two pairs are nested, with the exits in reverse order. ModuleEntry gets the library
  // handle, as on Linux, while bundleEntry must also succeed with null.
  EXPECT_TRUE(entry(lib));
  EXPECT_TRUE(bEntry(nullptr));
  EXPECT_TRUE(bExit());
  EXPECT_TRUE(exitFn());
  // Entry and exit hold no state: the factory still works afterwards.
  EXPECT_EQ(factory()->countClasses(), 1);
  dlclose(lib);
}
