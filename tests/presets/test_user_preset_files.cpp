/*
 * Checks user presets as files on disk: saving, listing, loading and deleting. A save turns the
 * name into a file stem, writes a fixed-size image with a checksum and makes the preset the active
 * one; a load changes the instance only when the file passes its checks. Listing looks at less
 * than loading does, so a damaged file can be listed and still be refused. Several tests build or
 * damage the bytes by hand, then compare folder or instance before and after to show that a
 * failure leaves them alone.
 */
#include "presets/user_presets.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dsp/common/crc32.h"
#include "plugin/byte_order.h"
#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/user_preset_category.h"
#include "presets/user_preset_file_format.h"
#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

namespace fs = std::filesystem;
using testing::UserPresetHome;

// The pickup positions follow in the order xL, yL, xR, yR, so tests about names and listing can
// leave them out.
ParamRecordBytes recordOf(const dsp::VarnholtParams& p, double xL = 0.5, double yL = 0.5, double xR = 0.5,
                          double yR = 0.5) {
    ParamRecordBytes bytes{};
    serializeParamsToBuffer(p, xL, yL, xR, yR, bytes.data(), bytes.size());
    return bytes;
}

// Builds the bytes without an instance or a save, so a test can put any stored name under any file
// name and damage the bytes first.
std::vector<uint8_t> fileBytes(std::string_view name, std::string_view category, const ParamRecordBytes& record) {
    const UserPresetFileImage image = encodeUserPresetFile(name, category, record);
    return std::vector<uint8_t>(image.begin(), image.end());
}

// The checksum covers the bytes before its own offset. A test that changes one of them calls this
// last, so that the file passes the outer check and is refused for the reason under test.
void refreshOuterCrc(std::vector<uint8_t>& bytes) {
    putU32(bytes.data() + kUserPresetCrcOffset, computeCrc32(bytes.data(), kUserPresetCrcOffset));
}

std::vector<std::string> namesOf(const std::vector<UserPresetSummary>& list) {
    std::vector<std::string> names;
    for (const auto& s : list) names.push_back(s.name);
    return names;
}

class UserPresetFiles : public UserPresetHome {};

TEST_F(UserPresetFiles, NamesBecomeSafeStemsAndStayInThePresetsFolder) {
    const std::string hundred(100, 'a');
    std::string euros;
    for (int i = 0; i < 40; ++i) euros += "\xE2\x82\xAC";  // 120 bytes of three-byte characters
    // Stems keep at most 64 bytes, names 95 of their 96-byte field, which leaves room for the
    // closing NUL. The euro text has 120 bytes: its name stops at 93, since 31 characters of three
    // bytes fit and a 32nd would need 96. Its stem gets one underscore per byte; one per character
    // would give only 40.
    const struct {
        const char* label;
        std::string name;
        std::string file;
        std::string storedName;
    } cases[] = {
        {"punctuation", "Lead Vox: Big/Wide", "Lead_Vox__Big_Wide.owkpreset", "Lead Vox: Big/Wide"},
        {"nothing kept", "!!!", "___.owkpreset", "!!!"},
        {"100 characters", hundred, std::string(64, 'a') + ".owkpreset", std::string(95, 'a')},
        {"parent folders", "../../../etc/passwd", "_________etc_passwd.owkpreset", "../../../etc/passwd"},
        {"root", "/", "_.owkpreset", "/"},
        {"dot dot", "..", "__.owkpreset", ".."},
        {"NUL ends the name", std::string("ok\0/../../x", 11), "ok.owkpreset", "ok"},
        {"control characters", "\n\t\r\x1b", "____.owkpreset", "\n\t\r\x1b"},
        {"long UTF-8 is cut between characters", euros, std::string(64, '_') + ".owkpreset", euros.substr(0, 93)},
        {"dash and digits kept", "Kick-909", "Kick-909.owkpreset", "Kick-909"},
    };
    auto inst = makeInstance();
    std::set<std::string> expectedFiles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(saveUserPreset(*inst, c.name));
        expectedFiles.insert(c.file);
        EXPECT_EQ(inst->customNameCopy(), c.storedName);
        EXPECT_EQ(activeUserPresetStem(*inst), fs::path(c.file).stem().string());
        UserPresetFileContents contents;
        const auto bytes = readBytes(presets_ / c.file);
        ASSERT_TRUE(decodeUserPresetFile(bytes.data(), bytes.size(), contents));
        EXPECT_EQ(contents.name, c.storedName);
    }
    // Only the presets folder gained files, and only the expected ones.
    std::vector<std::string> expected = {"data", "data/Orrinwake", "data/Orrinwake/Presets"};
    for (const auto& f : expectedFiles) expected.push_back("data/Orrinwake/Presets/" + f);
    std::sort(expected.begin(), expected.end());
    // The whole tree is compared, not just the presets folder, so a name that climbed out through
    // ../ would show up as an extra path.
    EXPECT_EQ(everythingBelowRoot(), expected);
}

TEST_F(UserPresetFiles, EmptyNamesAreRefused) {
    auto inst = makeInstance();
    EXPECT_FALSE(saveUserPreset(*inst, ""));
    // The length 4 keeps the bytes after the NUL, but the name ends at the NUL and so is empty.
    EXPECT_FALSE(saveUserPreset(*inst, std::string("\0abc", 4)));
    EXPECT_TRUE(folderNames(presets_).empty());
    EXPECT_EQ(activeUserPresetStem(*inst), "");
}

TEST_F(UserPresetFiles, SavedFileHoldsTheLayoutAndTheCurrentSound) {
    auto inst = makeInstance();
    inst->loadPreset(12, false);
    inst->storePlainValue(kParamReverbDecay, 7.25);
    inst->setPickupPositions(0.2, 0.3, 0.4, 0.6);
    ASSERT_TRUE(saveUserPreset(*inst, "Wide Hall", "Vocals | airy lead"));
    EXPECT_FALSE(inst->presetDirty.load());

    const auto bytes = readBytes(presets_ / "Wide_Hall.owkpreset");
    ASSERT_EQ(bytes.size(), kUserPresetFileSize);
    // The layout in bytes: 8 of head, 96 for the name from 8, 96 for the category from 104, the
    // 232-byte record from 200 and the four-byte checksum at 432, 436 in all. memcmp is used
    // because the head contains zero bytes, where a string comparison would stop.
    EXPECT_EQ(std::memcmp(bytes.data(), "OWKP\x01\x00\x01\x00", 8), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 8), "Wide Hall");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 104), "Vocals | airy lead");
    EXPECT_EQ(getU32(bytes.data() + 432), computeCrc32(bytes.data(), 432));
    dsp::VarnholtParams record;
    double xL, yL, xR, yR;
    ASSERT_TRUE(deserializeParamsFromBuffer(bytes.data() + 200, 232, record, xL, yL, xR, yR));
    EXPECT_DOUBLE_EQ(record.decaySeconds, 7.25);
    EXPECT_NEAR(xL, 0.2, 1e-6);
    EXPECT_NEAR(yR, 0.6, 1e-6);
}

TEST_F(UserPresetFiles, CategoryTextsListWithTheirGroupAndNote) {
    // The first bar splits the text. Blanks before it are cut from the group and blanks after it
    // from the note, while a leading blank and later bars stay: c5 gives " Drums" and "tight |
    // snare ". No bar means the default note, a bar with nothing behind it an empty one.
    const struct {
        const char* name;
        const char* category;
        const char* stored;
        const char* group;
        const char* note;
    } cases[] = {
        {"c1", "", "User Custom", "User Custom", "User Custom Preset (.owkpreset)"},
        {"c2", "Vocals | airy lead", "Vocals | airy lead", "Vocals", "airy lead"},
        {"c3", "Vocals|", "Vocals|", "Vocals", ""},
        {"c4", "Mix Bus", "Mix Bus", "Mix Bus", "User Custom Preset (.owkpreset)"},
        {"c5", " Drums \t|  tight | snare ", " Drums \t|  tight | snare ", " Drums", "tight | snare "},
        {"c6", "|only a note", "|only a note", "", "only a note"},
    };
    auto inst = makeInstance();
    for (const auto& c : cases) ASSERT_TRUE(saveUserPreset(*inst, c.name, c.category));
    const auto list = listUserPresets(*inst);
    ASSERT_EQ(list.size(), std::size(cases));
    // The names c1 to c6 sort in the order of the table, so one index walks both.
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(list[i].name, cases[i].name);
        EXPECT_EQ(list[i].category, cases[i].stored);
        EXPECT_EQ(list[i].group, cases[i].group);
        EXPECT_EQ(list[i].note, cases[i].note);
        EXPECT_EQ(list[i].path, (presets_ / (std::string(cases[i].name) + ".owkpreset")).string());
        EXPECT_FALSE(list[i].favorite);
    }
    // Only a hand-made file can hold an empty category.
    const UserPresetCategoryParts empty = parseUserPresetCategory("");
    EXPECT_EQ(empty.group, "User");
    EXPECT_EQ(empty.note, "");
}

TEST_F(UserPresetFiles, ListingTakesOnlyWholePresetFilesSortedByNameBytes) {
    const ParamRecordBytes record = recordOf(dsp::VarnholtParams{});
    // File names do not follow the expected order, so only the stored names can have sorted the
    // list. Bytes decide: B (0x42) comes before a (0x61), ab before abc, and the first byte of é
    // (0xC3) after the ASCII letters.
    writeBytes(presets_ / "1.owkpreset", fileBytes("b", "", record));
    writeBytes(presets_ / "2.owkpreset", fileBytes("B", "", record));
    writeBytes(presets_ / "3.owkpreset", fileBytes("\xC3\xA9t\xC3\xA9", "", record));
    writeBytes(presets_ / "4.owkpreset", fileBytes("ab", "", record));
    writeBytes(presets_ / "5.owkpreset", fileBytes("abc", "", record));
    auto damaged = fileBytes("damaged", "", record);
    damaged[300] ^= 0x40;
    writeBytes(presets_ / "6.owkpreset", damaged);  // listed: the CRC is checked on loading only

    // Nothing from here on may be listed: the extension must match in case, the size must be
    // exact, the magic must be right, and folders are neither listed nor entered.
    writeBytes(presets_ / "x.OWKPRESET", fileBytes("upper case", "", record));
    auto longer = fileBytes("longer", "", record);
    // One extra byte keeps a file out of the list, though loading accepts trailing bytes.
    longer.push_back(0);
    writeBytes(presets_ / "long.owkpreset", longer);
    auto magic = fileBytes("bad magic", "", record);
    magic[0] = 'X';
    writeBytes(presets_ / "magic.owkpreset", magic);
    writeBytes(presets_ / "noext", fileBytes("no extension", "", record));
    writeBytes(presets_ / "t.owkpreset.tmp-1", fileBytes("temporary", "", record));
    fs::create_directory(presets_ / "folder.owkpreset");
    fs::create_directory(presets_ / "sub");
    writeBytes(presets_ / "sub" / "deep.owkpreset", fileBytes("deep", "", record));

    auto inst = makeInstance();
    EXPECT_EQ(namesOf(listUserPresets(*inst)),
              (std::vector<std::string>{"B", "ab", "abc", "b", "damaged", "\xC3\xA9t\xC3\xA9"}));
}

TEST_F(UserPresetFiles, AMissingFolderListsNothing) {
    // The presets folder goes, and XDG_DATA_HOME is pointed at a path this test does not create,
    // so neither place has anything to list.
    fs::remove_all(presets_);
    ::setenv("XDG_DATA_HOME", (root_ / "elsewhere").c_str(), 1);
    auto inst = makeInstance();
    EXPECT_TRUE(listUserPresets(*inst).empty());
}

TEST_F(UserPresetFiles, AFolderOf2000FilesLists1024SortedEntries) {
    const ParamRecordBytes record = recordOf(dsp::VarnholtParams{});
    std::set<std::string> written;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "p";
        // 7919 shares no factor with 2000, so the products modulo 2000 give each number from 0 to
        // 1999 once, in scrambled order: 0, 1919, 1838, 1757 and so on.
        name += std::to_string((i * 7919) % 2000);
        written.insert(name);
        writeBytes(presets_ / (name + ".owkpreset"), fileBytes(name, "", record));
    }
    auto inst = makeInstance();
    const auto names = namesOf(listUserPresets(*inst));
    // The list is capped at 1024. Which of the 2000 files those are is left open; they must be
    // sorted, distinct and among the names written.
    ASSERT_EQ(names.size(), 1024u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1024u);
    for (const auto& n : names) EXPECT_EQ(written.count(n), 1u) << n;
}

TEST_F(UserPresetFiles, LoadingBringsBackSoundPickupsAndNameWithAnUndoStep) {
    auto inst = makeInstance();
    inst->loadPreset(30, false);
    inst->storePlainValue(kParamPreampDrive, 21.0);
    inst->storePlainValue(kParamZeroLatency, 1.0);
    inst->setPickupPositions(0.11, 0.22, 0.33, 0.44);
    ASSERT_TRUE(saveUserPreset(*inst, "Grit", "Drums | tight snare"));
    const dsp::VarnholtParams saved = inst->buildEngineParams();

    // Another preset comes in between, so that the load has something to bring back. Its index 3
    // is also the factory index that remains after the load.
    inst->loadPreset(3, false);
    inst->storePlainValue(kParamMasterBypass, 1.0);
    const double driveBefore = inst->getPlainParam(kParamPreampDrive);
    // Cleared by hand, as a flag left by the earlier loads would otherwise satisfy the check after
    // this one.
    inst->engineSnapPending.store(false);
    ASSERT_TRUE(loadUserPresetFile(*inst, presets_ / "Grit.owkpreset"));

    EXPECT_EQ(inst->buildEngineParams().tubeDriveDb, saved.tubeDriveDb);
    EXPECT_EQ(inst->getPlainParam(kParamZeroLatency), 1.0);    // from the file
    EXPECT_EQ(inst->getPlainParam(kParamMasterBypass), 1.0);   // bypass stays as it was
    EXPECT_NEAR(inst->gestures.xL.load(), 0.11, 1e-6);
    EXPECT_NEAR(inst->gestures.yR.load(), 0.44, 1e-6);
    EXPECT_EQ(inst->customNameCopy(), "Grit");
    EXPECT_EQ(activeUserPresetStem(*inst), "Grit");
    EXPECT_EQ(inst->activeFactoryPreset.load(), 3);
    EXPECT_FALSE(inst->presetDirty.load());
    EXPECT_TRUE(inst->engineSnapPending.load());

    ASSERT_TRUE(inst->undo());
    EXPECT_EQ(inst->getPlainParam(kParamPreampDrive), driveBefore);
}

TEST_F(UserPresetFiles, MixLockKeepsTheMixSettingsOfTheCurrentSound) {
    auto inst = makeInstance();
    inst->loadPreset(20, false);
    ASSERT_TRUE(saveUserPreset(*inst, "Source"));
    const dsp::VarnholtParams file = inst->buildEngineParams();

    inst->loadPreset(40, false);
    inst->storePlainValue(kParamDryWetMix, 83.0);
    inst->storePlainValue(kParamOutputTrim, -7.5);
    inst->storePlainValue(kParamPreDelay, 123.0);
    inst->storePlainValue(kParamPreDelaySync, 3.0);
    // Set to the opposite of the file's value: with an equal one the check below could not tell
    // the lock from a plain load.
    inst->storePlainValue(kParamLevelMatch, file.autoGainEnabled ? 0.0 : 1.0);
    const dsp::VarnholtParams before = inst->buildEngineParams();
    inst->setMixLock(true);
    ASSERT_TRUE(loadUserPresetFile(*inst, presets_ / "Source.owkpreset"));
    const dsp::VarnholtParams now = inst->buildEngineParams();
    EXPECT_DOUBLE_EQ(now.dryWetMix, before.dryWetMix);
    EXPECT_DOUBLE_EQ(now.outputTrimDb, before.outputTrimDb);
    EXPECT_DOUBLE_EQ(now.preDelayMs, before.preDelayMs);
    EXPECT_EQ(now.preDelaySyncDiv, before.preDelaySyncDiv);
    EXPECT_EQ(now.autoGainEnabled, before.autoGainEnabled);
    // Decay is outside the lock and comes from the file, while mix, trim, both pre-delay settings
    // and level match stay.
    EXPECT_DOUBLE_EQ(now.decaySeconds, file.decaySeconds);
}

TEST_F(UserPresetFiles, BrokenFilesAreRefusedAndChangeNothing) {
    auto inst = makeInstance();
    inst->loadPreset(9, false);
    ASSERT_TRUE(saveUserPreset(*inst, "Good"));
    const auto good = readBytes(presets_ / "Good.owkpreset");

    auto damagedCrc = good;
    damagedCrc[250] ^= 0x01;
    auto shortFile = good;
    shortFile.pop_back();
    auto badMagic = good;
    badMagic[3] = 'Q';
    // With the checksum renewed, the changed magic is the one thing wrong with this file.
    refreshOuterCrc(badMagic);
    auto badRecord = good;
    badRecord[200 + 40] ^= 0x10;  // inside the record: its own CRC fails
    refreshOuterCrc(badRecord);
    auto oversized = good;
    // One byte over the limit; the padded file at the end shows that 65536 itself is accepted.
    oversized.resize(65537, 0);
    // The checksum guards the name and the category as much as the record.
    auto damagedName = good;
    // This turns Good into GOod, still a well-formed name, so only the checksum can notice.
    damagedName[kUserPresetNameOffset + 1] ^= 0x20;
    auto damagedCategory = good;
    damagedCategory[kUserPresetCategoryOffset] ^= 0x01;
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"damaged CRC", damagedCrc},   {"435 bytes", shortFile},   {"bad magic", badMagic},
        {"bad record", badRecord},     {"65537 bytes", oversized}, {"empty", {}},
        {"damaged name", damagedName}, {"damaged category", damagedCategory},
    };
    // A user preset is active and modified: a refused file keeps its sound and its name.
    ASSERT_TRUE(saveUserPreset(*inst, "Current"));
    inst->loadPreset(50, false);
    // Loading Current from its file sets the name and the stem, which a refused file must leave in
    // place, just as it must add no undo step.
    ASSERT_TRUE(loadUserPresetFile(*inst, presets_ / "Current.owkpreset"));
    inst->storePlainValue(kParamReverbDecay, 1.5);
    const dsp::VarnholtParams before = inst->buildEngineParams();
    const bool couldUndo = inst->canUndo();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = presets_ / "broken.owkpreset";
        writeBytes(file, c.bytes);
        EXPECT_FALSE(loadUserPresetFile(*inst, file));
        EXPECT_EQ(inst->buildEngineParams(), before);
        EXPECT_EQ(activePresetDisplayName(*inst), "Current *");
        EXPECT_EQ(activeUserPresetStem(*inst), "Current");
        EXPECT_EQ(inst->canUndo(), couldUndo);
    }
    EXPECT_FALSE(loadUserPresetFile(*inst, presets_ / "missing.owkpreset"));
    EXPECT_FALSE(loadUserPresetFile(*inst, presets_));

    // Trailing bytes up to 65536 in all are ignored.
    auto padded = good;
    // The checksum stays valid, as it covers only the bytes before offset 432. The stored name is
    // still Good, but the stem becomes padded: it follows the file name, not the contents.
    padded.resize(65536, 0xAB);
    writeBytes(presets_ / "padded.owkpreset", padded);
    EXPECT_TRUE(loadUserPresetFile(*inst, presets_ / "padded.owkpreset"));
    EXPECT_EQ(activeUserPresetStem(*inst), "padded");
}

TEST_F(UserPresetFiles, DeleteRemovesOnlyRegularFilesDirectlyInTheFolder) {
    const auto bytes = fileBytes("x", "", recordOf(dsp::VarnholtParams{}));
    const fs::path outside = root_ / "outside.owkpreset";
    writeBytes(outside, bytes);
    writeBytes(presets_ / "inside.owkpreset", bytes);
    writeBytes(presets_ / "x.OWKPRESET", bytes);
    fs::create_directory(presets_ / "sub");
    writeBytes(presets_ / "sub" / "deep.owkpreset", bytes);
    fs::create_directory(presets_ / "dir.owkpreset");
    fs::create_symlink(outside, presets_ / "link-out.owkpreset");
    // A link is refused wherever it points, even to a file in the folder that could be deleted by
    // its own path.
    fs::create_symlink(presets_ / "inside.owkpreset", presets_ / "link-in.owkpreset");

    auto inst = makeInstance();
    // The path with three .. steps leads to the outside file, which exists, so its refusal cannot
    // come from a missing file.
    const fs::path refused[] = {
        presets_ / "x.OWKPRESET",
        outside,
        presets_ / ".." / "outside.owkpreset",
        presets_ / ".." / ".." / ".." / "outside.owkpreset",
        presets_ / "sub" / "deep.owkpreset",
        presets_ / "dir.owkpreset",
        presets_ / "link-out.owkpreset",
        presets_ / "link-in.owkpreset",
        presets_ / "missing.owkpreset",
        fs::path("inside.owkpreset"),  // relative to the working folder, not the presets folder
    };
    const auto before = everythingBelowRoot();
    for (const auto& path : refused) EXPECT_FALSE(deleteUserPresetFile(*inst, path)) << path;
    EXPECT_EQ(everythingBelowRoot(), before);

    // What counts is where the path leads: sub/.. comes back to the presets folder, so this file
    // is directly inside it.
    EXPECT_TRUE(deleteUserPresetFile(*inst, presets_ / "sub" / ".." / "inside.owkpreset"));
    EXPECT_FALSE(fs::exists(presets_ / "inside.owkpreset"));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(UserPresetFiles, DeletingTheActivePresetsFileMarksItModified) {
    auto inst = makeInstance();
    ASSERT_TRUE(saveUserPreset(*inst, "Other"));
    ASSERT_TRUE(saveUserPreset(*inst, "Active"));
    const dsp::VarnholtParams sound = inst->buildEngineParams();

    ASSERT_TRUE(deleteUserPresetFile(*inst, presets_ / "Other.owkpreset"));
    EXPECT_FALSE(inst->presetDirty.load());  // not the active preset's file
    EXPECT_EQ(activeUserPresetStem(*inst), "Active");

    ASSERT_TRUE(deleteUserPresetFile(*inst, presets_ / "Active.owkpreset"));
    // Without its file the sound counts as unsaved: the stem is cleared and the mark set, while
    // the name and the sound stay.
    EXPECT_TRUE(inst->presetDirty.load());
    EXPECT_EQ(activeUserPresetStem(*inst), "");
    EXPECT_EQ(inst->customNameCopy(), "Active");
    EXPECT_EQ(inst->buildEngineParams().decaySeconds, sound.decaySeconds);
}

TEST_F(UserPresetFiles, AFailedSaveKeepsTheOldFileAndTheInstanceAsTheyWere) {
    auto inst = makeInstance();
    inst->loadPreset(5, false);
    ASSERT_TRUE(saveUserPreset(*inst, "Keep"));
    const auto old = readBytes(presets_ / "Keep.owkpreset");
    // Loading a factory preset clears the stem, so the empty stem checked below shows that the
    // failed save did not set it to Keep.
    inst->loadPreset(6, false);
    inst->storePlainValue(kParamReverbDecay, 9.0);

    // A file size limit makes every write beyond 100 bytes fail, as a full disk would.
    struct sigaction ignore {}, previous{};
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    // 100 bytes are less than the 436 of a preset file. Only the soft limit is lowered, because a
    // process may raise it again up to the hard limit without special rights.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and the limit lifted before the expectations run, since the test's own
    // output could hit the limit too.
    const bool saved = saveUserPreset(*inst, "Keep");
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(presets_ / "Keep.owkpreset"), old);
    EXPECT_EQ(folderNames(presets_), std::vector<std::string>{"Keep.owkpreset"});
    EXPECT_EQ(activeUserPresetStem(*inst), "");
    EXPECT_TRUE(inst->presetDirty.load());

    // A presets "folder" that is a file cannot be written into.
    fs::remove_all(presets_);
    // A plain file now has the folder's path; the save must fail and leave its three bytes alone.
    writeBytes(presets_, {1, 2, 3});
    EXPECT_FALSE(saveUserPreset(*inst, "Nowhere"));
    EXPECT_EQ(readBytes(presets_), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace varnholt::plugin
