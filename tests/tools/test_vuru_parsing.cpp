// The pieces of `vuru` that turn command-line text into host actions.
#include <gtest/gtest.h>

#include "tools/vuru/automation.h"
#include "tools/vuru/cli_args.h"
#include "tools/vuru/text_match.h"

using namespace vuru;

// The name ends at the first ':', and a ',' starts a new point where a time and '=' follow. In
// "0s=-1,5 dB,3s=0" the first comma is followed by "5 dB" without a '=', so it stays in the value,
// while the second one splits.
TEST(VuruAutomationText, SplitsNameAndPoints) {
  struct Case {
    const char* text;
    const char* name;
    // Times and values are still text at this stage, with outer spaces trimmed. Times are turned
    // into samples by parseTimeToSamples, tested below.
    std::vector<std::pair<std::string, std::string>> points;
  } cases[] = {
      {"Dry / Wet Mix:0s=0%,4s=100%", "Dry / Wet Mix", {{"0s", "0%"}, {"4s", "100%"}}},
      {" Reverb Decay : 1 s = 2.5 s , 250ms=1 s", "Reverb Decay", {{"1 s", "2.5 s"}, {"250ms", "1 s"}}},
      // Values may hold ':' and ',' when no TIME= follows the comma.
      {"Routing Mode:0=Mode B: Pure Circuit,2s=Mode A1: 160-Stage Helical Spring",
       "Routing Mode",
       {{"0", "Mode B: Pure Circuit"}, {"2s", "Mode A1: 160-Stage Helical Spring"}}},
      {"Output Trim:0s=-1,5 dB,3s=0", "Output Trim", {{"0s", "-1,5 dB"}, {"3s", "0"}}},
      {"Pre-Delay Sync:1.5=1/16T", "Pre-Delay Sync", {{"1.5", "1/16T"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AutomationText parsed;
    std::string error;
    ASSERT_TRUE(parseAutomationText(c.text, parsed, error)) << error;
    EXPECT_EQ(parsed.parameter, c.name);
    EXPECT_EQ(parsed.points, c.points);
  }
}

// The rows cover, in order, a missing ':', an empty point list, an empty name, an empty value, an
// empty time, and a good first point followed by one without a value.
TEST(VuruAutomationText, RefusesMalformedText) {
  for (const char* text : {"Dry / Wet Mix", "Dry / Wet Mix:", ":0s=1", "Mix:0s=", "Mix:=5", "Mix:0s=1,2s="}) {
    SCOPED_TRACE(text);
    AutomationText parsed;
    std::string error;
    EXPECT_FALSE(parseAutomationText(text, parsed, error));
    // A refusal must come with a text, because the caller has nothing else to show the user.
    EXPECT_FALSE(error.empty());
  }
}

// A bare number counts as seconds, so "4" at 44100 Hz is 176400, while "smp" ignores the rate. The
// end is inclusive: 10 s at 48000 Hz is exactly 480000 and passes, 10.001 s is 480048 and is
// refused. "1.00001s" comes to 48000.48 and gives the whole sample 48000.
TEST(VuruAutomationTime, ReadsSecondsMillisecondsAndSamplesWithinTheRender) {
  constexpr std::int64_t kEnd = 480000;  // the last sample a point may name
  struct Case {
    const char* text;
    double rate;
    bool ok;
    std::int64_t samples;
  } cases[] = {{"4s", 48000, true, 192000},   {"4", 44100, true, 176400},  {"250ms", 48000, true, 12000},
               {"1000smp", 96000, true, 1000}, {"0.5 s", 96000, true, 48000}, {"1.00001s", 48000, true, 48000},
               {"10s", 48000, true, kEnd},     {"480000smp", 1, true, kEnd},
               {"-1s", 48000, false, 0},      {"4h", 48000, false, 0},     {"s", 48000, false, 0},
               // After the end of the render, or with no 64-bit sample position at all.
               {"10.001s", 48000, false, 0},  {"480001smp", 1, false, 0},
               {"100000000000000000000000s", 48000, false, 0}, {"9223372036854775807smp", 48000, false, 0},
               {"1e300ms", 48000, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects -7, so an untouched result can be told from a written one. Huge times must be
    // refused before the conversion, since turning a double outside the 64-bit range into an
    // integer is undefined.
    std::int64_t samples = -7;
    std::string error;
    EXPECT_EQ(parseTimeToSamples(c.text, c.rate, kEnd, samples, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(samples, c.samples);
    } else {
      EXPECT_EQ(samples, -7) << "a refused time leaves the position alone";
    }
  }
}

namespace {
// One automation point as the plug-in would receive it, with `offset` counted from the start of
// the block.
struct Sent {
  int offset;
  double value;
};

// Reads the first queue alone, which is enough because each test fills the changes from a single
// lane. A block without any queue gives an empty list.
std::vector<Sent> pointsOf(ParameterChanges& changes) {
  std::vector<Sent> out;
  if (changes.getParameterCount() == 0) return out;
  auto* q = changes.getParameterData(0);
  for (int i = 0; i < q->getPointCount(); ++i) {
    Steinberg::int32 offset = 0;
    double value = 0.0;
    q->getPoint(i, offset, value);
    out.push_back({offset, value});
  }
  return out;
}
}  // namespace

TEST(VuruAutomationLane, StepLandsOnItsExactSampleInTheRightBlock) {
  // A step at sample 1000 (two points at the same time), blocks of 256.
  AutomationLane lane(7, {{0, 0.0}, {1000, 0.0}, {1000, 1.0}});
  // With two points at sample 1000, the earlier one closes the flat stretch before it and the
  // later one holds from that sample on.
  EXPECT_DOUBLE_EQ(lane.valueAt(999), 0.0);
  EXPECT_DOUBLE_EQ(lane.valueAt(1000), 1.0);
  std::vector<std::vector<Sent>> blocks;
  // Five blocks, starting at 0, 256, 512, 768 and 1024, are taken in order from the same lane.
  for (std::int64_t start = 0; start < 1280; start += 256) {
    // A fresh object for each block keeps points of earlier blocks out of the count.
    ParameterChanges changes;
    lane.addBlockPoints(start, 256, kAutomationRampStep, changes);
    blocks.push_back(pointsOf(changes));
  }
  // The first block states the value once; flat stretches send nothing.
  ASSERT_EQ(blocks[0].size(), 1u);
  EXPECT_EQ(blocks[0][0].offset, 0);
  EXPECT_TRUE(blocks[1].empty());
  EXPECT_TRUE(blocks[2].empty());
  ASSERT_EQ(blocks[3].size(), 1u);
  // Sample 1000 lies in the block that covers 768 to 1023, so its offset is 232.
  EXPECT_EQ(blocks[3][0].offset, 1000 - 768);
  EXPECT_DOUBLE_EQ(blocks[3][0].value, 1.0);
  EXPECT_TRUE(blocks[4].empty());
}

// Outside its points the lane holds the nearest value. Between them it is linear: sample 200 gives
// (200 - 100) / (300 - 100) = 0.5.
TEST(VuruAutomationLane, RampsAreSentInStepsAndHitTheBreakpoints) {
  AutomationLane lane(3, {{100, 0.0}, {300, 1.0}});
  EXPECT_DOUBLE_EQ(lane.valueAt(0), 0.0);
  EXPECT_DOUBLE_EQ(lane.valueAt(200), 0.5);
  EXPECT_DOUBLE_EQ(lane.valueAt(5000), 1.0);
  ParameterChanges changes;
  // One block from 0 covers the whole ramp, so an offset is also a lane position and can be handed
  // to valueAt below.
  lane.addBlockPoints(0, 512, 32, changes);
  const std::vector<Sent> sent = pointsOf(changes);
  ASSERT_FALSE(sent.empty());
  // Every sent point carries the lane's value at its sample, in order, and
  // the ramp's end lands exactly on sample 300.
  bool sawEnd = false;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_DOUBLE_EQ(sent[i].value, lane.valueAt(sent[i].offset));
    if (i > 0) {
      EXPECT_GT(sent[i].offset, sent[i - 1].offset);
      // While the value moves, no more than one step apart.
      if (sent[i - 1].offset >= 100) {
        // The guard above leaves out the flat stretch before sample 100, where a wide gap loses
        // nothing.
        EXPECT_LE(sent[i].offset - sent[i - 1].offset, 32);
      }
    }
    // The ramp's 200 samples are no multiple of the step of 32, so its end needs a point of its
    // own instead of falling on the grid.
    sawEnd = sawEnd || (sent[i].offset == 300 && sent[i].value == 1.0);
  }
  EXPECT_TRUE(sawEnd);
  EXPECT_LE(sent.back().offset, 300);  // nothing after the ramp settles
}

TEST(VuruAutomationLane, BlocksBeforeTheFirstPointHoldItsValue) {
  // Negative block starts happen when the host shifts automation by latency.
  AutomationLane lane(1, {{0, 0.25}, {64, 0.75}});
  ParameterChanges changes;
  // The block covers -114 to 13, so the lane's first point would sit at offset 114. The value must
  // nevertheless be stated at offset 0, or the plug-in would run 114 samples on an older one.
  lane.addBlockPoints(-114, 128, 32, changes);
  const std::vector<Sent> sent = pointsOf(changes);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].offset, 0);
  EXPECT_DOUBLE_EQ(sent[0].value, 0.25);
}

TEST(VuruTextMatch, ClosestNamesPutPartsAndTyposFirst) {
  const std::vector<std::string> names = {"Reverb Decay", "Dry / Wet Mix", "Tube Drive", "Treble",
                                          "Tone Stack Model", "Output Trim"};
  EXPECT_EQ(closestMatches("Tone Stak", names, 1), std::vector<std::string>{"Tone Stack Model"});
  EXPECT_EQ(closestMatches("decay", names, 1), std::vector<std::string>{"Reverb Decay"});
  EXPECT_EQ(closestMatches("dry/wet mix", names, 1), std::vector<std::string>{"Dry / Wet Mix"});
  // Only "Dry / Wet Mix" contains an x, yet three names come back: the list is filled up to the
  // count asked for, even with poor matches.
  EXPECT_EQ(closestMatches("x", names, 3).size(), 3u);
  // Folding lowers the case, trims the ends and shrinks runs of spaces to one. It adds no spaces,
  // so "dry/wet mix" above still differs from the folded name by two edits.
  EXPECT_EQ(foldForMatch("  Dry   /  Wet MIX "), "dry / wet mix");
  EXPECT_EQ(quotedList({"a", "b", "c"}), "\"a\", \"b\" or \"c\"");
  // Two replacements (k to s, e to i) and one added g.
  EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
}

TEST(VuruArgs, KeepsOrderAndReportsMistakes) {
  ParsedArgs a;
  std::string error;
  // The first list names options that take a value, the second plain switches. "--set=B=2" splits
  // at its first '=', so the value keeps the second one.
  ASSERT_TRUE(parseArgs({"in.wav", "--set", "A=1", "--set=B=2", "--double", "out.wav"}, {"set"}, {"double"}, a, error));
  EXPECT_EQ(a.positional, (std::vector<std::string>{"in.wav", "out.wav"}));
  EXPECT_EQ(a.all("set"), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_TRUE(a.has("double"));
  EXPECT_EQ(a.last("set").value(), "B=2");
  struct Bad {
    std::vector<std::string> args;
    const char* message;
  } bad[] = {{{"--bogus"}, "unknown option --bogus"},
             {{"--set"}, "needs a value"},
             {{"--double=yes"}, "takes no value"},
             {{"-x"}, "unknown option -x"}};
  for (const Bad& b : bad) {
    // The same `a` and `error` are used again, so each refusal has to put its own message in place
    // of the one before.
    EXPECT_FALSE(parseArgs(b.args, {"set"}, {"double"}, a, error));
    EXPECT_NE(error.find(b.message), std::string::npos) << error;
  }
  long n = 0;
  EXPECT_TRUE(parseInt("512", 1, 8192, n));
  EXPECT_EQ(n, 512);
  EXPECT_FALSE(parseInt("0", 1, 8192, n));
  // Text left over after the number is an error, not ignored.
  EXPECT_FALSE(parseInt("12k", 1, 8192, n));
  double d = 0.0;
  // NaN compares false with both bounds, so a plain range check of the form "below or above" would
  // let it through.
  EXPECT_FALSE(parseDouble("nan", 0.0, 10.0, d));
  EXPECT_TRUE(parseDouble("2.5", 0.0, 10.0, d));
}
