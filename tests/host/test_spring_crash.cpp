// Spring Crash through its host parameter: heard at once when a tank runs,
// dropped when the routing is pure circuit, never saved up for later.
#include <functional>

#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Buffers;
using vst3_test::firstDifference;
using vst3_test::Instance;
using vuru::ParameterChanges;

namespace {

constexpr Vst::ParamID kRoutingMode = 0;
constexpr Vst::ParamID kSpringCrash = 27;
constexpr int kBlock = 256;
constexpr int kBlocks = 12;
constexpr double kPureCircuit = 0.0;
constexpr double kSpring = 0.5;

// Silence in, a crash request in block 2 by `request`, routing switched to
// the spring in block 6, the output of all blocks.
std::vector<float> render(double routingAtCrash, const std::function<void(Instance&, ParameterChanges&)>& request) {
  Instance p;
  p.start();
  EXPECT_EQ(p.controller->setParamNormalized(kRoutingMode, routingAtCrash), kResultOk);
  Buffers b(2, 2, kBlock * kBlocks);
  for (int block = 0; block < kBlocks; ++block) {
    ParameterChanges changes;
    if (block == 2 && request) request(p, changes);
    if (block == 4) changes.add(kSpringCrash, 0, 0.0);
    if (block == 6) changes.add(kRoutingMode, 0, kSpring);
    b.process(p.processor, block * kBlock, kBlock, &changes);
  }
  return b.outF[0];
}

struct Request {
  const char* what;
  std::function<void(Instance&, ParameterChanges&)> run;
};

const Request kRequests[] = {
    {"setParamNormalized", [](Instance& p, ParameterChanges&) { p.controller->setParamNormalized(kSpringCrash, 1.0); }},
    {"a parameter point", [](Instance&, ParameterChanges& c) { c.add(kSpringCrash, 100, 1.0); }},
    // Routing and crash in the same block, the crash after the switch.
    {"a point after a switch to pure circuit", [](Instance&, ParameterChanges& c) {
       c.add(kRoutingMode, 50, kPureCircuit);
       c.add(kSpringCrash, 120, 1.0);
     }},
};

}  // namespace

TEST(SpringCrash, RequestInPureCircuitModeIsDroppedNotFiredLater) {
  const std::vector<float> quiet = render(kPureCircuit, nullptr);
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(firstDifference(render(kPureCircuit, r.run), quiet), -1);
  }
}

TEST(SpringCrash, RequestWithATankRunningIsHeardInItsBlock) {
  const std::vector<float> quiet = render(kSpring, nullptr);
  struct Case {
    Request request;
    int from, to;  // the first frame that differs lies in [from, to)
  } cases[] = {{kRequests[0], 2 * kBlock, 2 * kBlock + 32}, {kRequests[1], 2 * kBlock + 100, 2 * kBlock + 132}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.what);
    const int first = firstDifference(render(kSpring, c.request.run), quiet);
    EXPECT_GE(first, c.from);
    EXPECT_LT(first, c.to);
  }
}
