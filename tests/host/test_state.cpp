// Host state through getState/setState: the blob round trip, streams that
// deliver little or nothing, refused data, and the latency restart.
#include <cstring>

#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Instance;
using vst3_test::stateOf;
using vuru::ComponentHandler;
using vuru::MemoryStream;

namespace {

constexpr Vst::ParamID kRoutingMode = 0;
constexpr Vst::ParamID kReverbDecay = 5;
constexpr Vst::ParamID kMix = 11;
constexpr Vst::ParamID kZeroLatency = 13;
constexpr Vst::ParamID kProgram = 1000;

// Builds the value byte by byte, lowest byte first, so it doesn't depend on the byte order of the
// machine: 01 02 00 00 reads as 1 + 2 * 256 = 513. The caller must make sure that at + 3 lies
// inside the vector.
std::uint32_t readU32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Takes a snapshot in a fixed order, ids 0 to 29 and then kProgram, which lies outside that run.
// Two snapshots can so be compared with ==, even across instances.
std::vector<double> allNormalized(Instance& p) {
  std::vector<double> v;
  for (Vst::ParamID id = 0; id < 30; ++id) v.push_back(p.controller->getParamNormalized(id));
  v.push_back(p.controller->getParamNormalized(kProgram));
  return v;
}

}  // namespace

TEST(State, BlobIsTheCurrentLayoutWithItsChecksum) {
  Instance p;
  p.start();
  const std::vector<std::uint8_t> blob = stateOf(p.component);
  // An assertion, because the reads below go up to byte 479 and would leave a shorter vector.
  ASSERT_EQ(blob.size(), 480u);
  EXPECT_EQ(std::memcmp(blob.data(), "VNHX", 4), 0);
  // The last four bytes hold the checksum of the 476 bytes before them.
  EXPECT_EQ(readU32(blob, 476), vst3_test::crc32(blob.data(), 476));
}

TEST(State, RoundTripRestoresEveryValueInAnotherInstance) {
  Instance a;
  a.start();
  ASSERT_EQ(a.controller->setParamNormalized(kProgram, 3.0 / 71.0), kResultOk);
  a.setPlain(kReverbDecay, 6.5);
  a.setPlain(kMix, 55.0);
  a.setPlain(kRoutingMode, 1.0);
  a.setPlain(kZeroLatency, 1.0);
  const std::vector<std::uint8_t> blob = stateOf(a.component);

  Instance b;
  b.start();
  MemoryStream stream(blob);
  // With 7 bytes a read, the 480 bytes take at least 69 reads, so setState must go on after a
  // short read.
  stream.setReadChunk(7);  // a host stream that hands out a few bytes at a time
  ASSERT_EQ(b.component->setState(&stream), kResultOk);
  // Comparing the vectors needs bit-for-bit equal values, while EXPECT_DOUBLE_EQ below would allow
  // a few units in the last place.
  EXPECT_EQ(allNormalized(b), allNormalized(a));
  EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(kProgram), 3.0 / 71.0);
  EXPECT_EQ(stateOf(b.component), blob);

  // The controller-side call loads the same state into the same object.
  Instance c;
  c.start();
  MemoryStream again(blob);
  ASSERT_EQ(c.controller->setComponentState(&again), kResultOk);
  EXPECT_EQ(allNormalized(c), allNormalized(a));
  MemoryStream viaController;
  ASSERT_EQ(c.controller->getState(&viaController), kResultOk);
  EXPECT_EQ(viaController.bytes(), blob);
}

TEST(State, EmptyStreamIsAcceptedAndShortOrForeignDataRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    tresult expected;
  };
  // Has the right length, so it can't be refused for its size alone.
  std::vector<std::uint8_t> foreign(480, 0x5A);
  std::vector<std::uint8_t> corrupt;
  {
    // The donor is never started: its state is taken before initialize().
    Instance donor;
    donor.setPlain(kReverbDecay, 9.0);
    corrupt = stateOf(donor.component);
    // Flips a single bit behind the four-byte tag, which leaves tag and length intact.
    corrupt[5] ^= 0x40;  // inside the first record: every layout's checksum fails
  }
  const Case cases[] = {{"empty", {}, kResultOk},
                        {"100 bytes", std::vector<std::uint8_t>(100, 0), kResultFalse},
                        {"foreign 480 bytes", foreign, kResultFalse},
                        {"corrupted blob", corrupt, kResultFalse}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentHandler handler;  // outlives the instance that holds it
    Instance p;
    p.start();
    p.controller->setComponentHandler(&handler);
    // Differs from the donor's 9.0, so a refused blob that was applied in part would show up in
    // the comparison with the snapshot.
    p.setPlain(kReverbDecay, 4.25);
    const std::vector<double> before = allNormalized(p);
    MemoryStream stream(c.bytes);
    EXPECT_EQ(p.component->setState(&stream), c.expected);
    EXPECT_EQ(allNormalized(p), before);
    EXPECT_TRUE(handler.restarts.empty());
  }
}

// The instance isn't started, so these results are required before initialize() too.
TEST(State, NullAndFailingStreamsAreErrors) {
  Instance p;
  EXPECT_EQ(p.component->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(p.component->setState(nullptr), kInvalidArgument);
  MemoryStream failing;
  failing.setFailing(true);
  EXPECT_EQ(p.component->getState(&failing), kInternalError);
  // A stream that fails on the first read delivers nothing: accepted, no change.
  EXPECT_EQ(p.component->setState(&failing), kResultOk);
}

// A restart is expected where the setting in the state differs from the current one, except at
// 192000 Hz, where the last case expects none despite the change.
TEST(State, LatencyChangeFromStateRestartsTheComponentOnce) {
  struct Case {
    double rate;
    bool zeroLatencyBefore, zeroLatencyInState;
    bool restart;
  } cases[] = {{48000.0, false, true, true},   {48000.0, true, false, true},  {48000.0, false, false, false},
               {96000.0, false, true, true},   {192000.0, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, zero latency " << c.zeroLatencyBefore << " -> "
                                    << c.zeroLatencyInState);
    Instance donor;
    donor.start(c.rate);
    donor.setPlain(kZeroLatency, c.zeroLatencyInState ? 1.0 : 0.0);
    // Marks the blob, so the test can tell that the state was loaded even in cases without a
    // restart.
    donor.setPlain(kMix, 71.0);
    const std::vector<std::uint8_t> blob = stateOf(donor.component);

    ComponentHandler handler;
    Instance p;
    p.start(c.rate);
    // Set before the handler is attached, so that this change can't add an entry to
    // handler.restarts.
    p.setPlain(kZeroLatency, c.zeroLatencyBefore ? 1.0 : 0.0);
    ASSERT_EQ(p.controller->setComponentHandler(&handler), kResultOk);
    MemoryStream stream(blob);
    ASSERT_EQ(p.component->setState(&stream), kResultOk);
    EXPECT_DOUBLE_EQ(p.plain(kMix), 71.0);
    if (c.restart) {
      ASSERT_EQ(handler.restarts.size(), 1u);
      EXPECT_EQ(handler.restarts[0], 12);
    } else {
      EXPECT_TRUE(handler.restarts.empty());
    }
    // Loading it again changes no latency: no further restart.
    MemoryStream repeat(blob);
    ASSERT_EQ(p.component->setState(&repeat), kResultOk);
    // The list isn't cleared between the loads, so the count covers both.
    EXPECT_EQ(handler.restarts.size(), c.restart ? 1u : 0u);
  }
}

TEST(State, ComponentHandlerIsHeldUntilReplacedOrTerminated) {
  // Both handlers live outside the inner scope because their counts are read after the instance is
  // gone.
  ComponentHandler first;
  ComponentHandler second;
  {
    Instance p;
    p.start();
    ASSERT_EQ(p.controller->setComponentHandler(&first), kResultOk);
    // One reference belongs to the handler's creator and one to the plug-in.
    EXPECT_EQ(first.refCount(), 2u);
    ASSERT_EQ(p.controller->setComponentHandler(&first), kResultOk);
    EXPECT_EQ(first.refCount(), 2u) << "setting the same handler again adds no reference";
    ASSERT_EQ(p.controller->setComponentHandler(&second), kResultOk);
    EXPECT_EQ(first.refCount(), 1u);
    EXPECT_EQ(second.refCount(), 2u);
    // The destructor of Instance calls terminate() again, so it runs twice on this component.
    ASSERT_EQ(p.component->terminate(), kResultOk);
    EXPECT_EQ(second.refCount(), 1u);
    ASSERT_EQ(p.controller->setComponentHandler(&first), kResultOk);
  }
  // Destroying the object lets go of the handler it still held.
  EXPECT_EQ(first.refCount(), 1u);
  EXPECT_EQ(second.refCount(), 1u);
}
