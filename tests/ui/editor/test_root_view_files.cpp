// File drops and the manual: what reaches the instance and the desktop.
#include <fstream>
#include <memory>

#include "i18n/ui_lang.h"
#include "i18n/ui_prefs.h"
#include "i18n/user_manual.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/app_data_dir.h"
#include "presets/user_presets.h"
#include "fake_desktop_opener.h"
#include "root_view_test_support.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
namespace fs = std::filesystem;

namespace {

class FileDrop : public RootViewTest {
 protected:
  void SetUp() override {
    RootViewTest::SetUp();
    instance_ = std::make_unique<plugin::VarnholtPluginInstance>();
    instance_->storePlainValue(5, 9.25);  // Decay: the saved preset's mark
    ASSERT_TRUE(plugin::saveUserPreset(*instance_, "x"));
    preset_ = plugin::getUserPresetsDir() / "x.owkpreset";
    ASSERT_TRUE(fs::is_regular_file(preset_));
    // Must come after the save. With 9.25 still in place, a drop that loaded nothing would look
    // the same as one that worked.
    instance_->storePlainValue(5, 2.0);
    EditorHostCallbacks cb = host_.callbacks();
    // Set before the view is built, since the view gets its callbacks through the constructor.
    cb.pluginInstance = instance_.get();
    view_ = std::make_unique<RootView>(cb, 1.0f);
  }
  // Copies the valid preset into the home folder under the given name, so a case can vary the name
  // and keep the contents good. This overload of copy_file throws on failure, which fails the test
  // at the copy and not at a later check.
  fs::path copyAs(const std::string& name) {
    const fs::path to = home_ / name;
    fs::copy_file(preset_, to, fs::copy_options::overwrite_existing);
    return to;
  }
  // Owned by the fixture; the callbacks carry a raw pointer to it.
  std::unique_ptr<plugin::VarnholtPluginInstance> instance_;
  fs::path preset_;
};

TEST_F(FileDrop, DragOverRaisesTheFlagAndLeavingClearsIt) {
  EXPECT_TRUE(view_->fileDragEntered({500, 300}));
  EXPECT_TRUE(view_->isFileDragOver());
  EXPECT_NE(view_->hoverHelpText().find(".owkpreset"), std::string::npos);  // the invitation
  view_->fileDragLeft();
  EXPECT_FALSE(view_->isFileDragOver());
}

// The second path names a file that does not exist, yet the drop succeeds: one sync and one loaded
// name show that the first path decides.
TEST_F(FileDrop, ThePresetExtensionExactlyLoadsTheFirstFile) {
  view_->fileDragEntered({500, 300});
  const fs::path dropped = copyAs("x.owkpreset");
  EXPECT_TRUE(view_->fileDropped({dropped.string(), "/nonexistent/y.owkpreset"}));
  EXPECT_FALSE(view_->isFileDragOver());
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 9.25);
  EXPECT_EQ(host_.syncs, 1);
  EXPECT_EQ(view_->hoverHelpText(), "✓ Loaded User Preset: x");
}

struct RefusedCase {
  const char* name;
  const char* fileName;  // copied from a valid preset; null: no file at all
};

// Inherits the FileDrop setup, so each case starts with a fresh instance at 2.0 and a valid preset
// to copy.
class RefusedDrop : public FileDrop, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDrop, LeavesTheSoundAlone) {
  const RefusedCase& c = GetParam();
  std::vector<std::string> paths;
  // A null name leaves the list empty, which is the drop with no files.
  if (c.fileName) paths.push_back(copyAs(c.fileName).string());
  const std::string before = view_->hoverHelpText();
  view_->fileDragEntered({10, 10});
  EXPECT_FALSE(view_->fileDropped(paths));
  // A refused drop must end the drag state as well, or the invitation would stay up after the
  // files are gone.
  EXPECT_FALSE(view_->isFileDragOver());
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 2.0);
  EXPECT_EQ(host_.syncs, 0);
}

// The copied files all hold a valid preset, so a refusal here comes from the name alone. The match
// is case-sensitive and looks at the last extension: "x.owkpreset.bak" ends in .bak, and
// "owkpreset" has no dot and so no extension. The case names become test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedDrop,
                         ::testing::Values(RefusedCase{"upperCaseExtension", "x.OWKPRESET"},
                                           RefusedCase{"mixedCaseExtension", "x.OwkPreset"},
                                           RefusedCase{"otherExtension", "x.wav"},
                                           RefusedCase{"extensionNotLast", "x.owkpreset.bak"},
                                           RefusedCase{"noExtension", "owkpreset"},
                                           RefusedCase{"noFiles", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the refused names: the extension is right and the contents are not, so the
// refusal has to come from reading the file.
TEST_F(FileDrop, ADamagedPresetIsRefused) {
  const fs::path bad = home_ / "bad.owkpreset";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // drop reads it.
  std::ofstream(bad) << "not a preset";
  EXPECT_FALSE(view_->fileDropped({bad.string()}));
  EXPECT_EQ(host_.syncs, 0);
}

TEST_F(FileDrop, WithoutAnInstanceNothingLoads) {
  // Replaces the fixture's view with one whose callbacks did not get pluginInstance from this
  // fixture. The file dropped next is a valid preset, so the missing instance is what stops the
  // load.
  view_ = std::make_unique<RootView>(host_.callbacks(), 1.0f);
  EXPECT_FALSE(view_->fileDropped({copyAs("x.owkpreset").string()}));
}

// The desktop opener is a script on PATH that writes its arguments into a
// named pipe the test reads: the test waits for the opener, not for time.
class ManualOpening : public RootViewTest {
 protected:
  void SetUp() override {
    RootViewTest::SetUp();
    opener_ = std::make_unique<FakeDesktopOpener>(home_);
    ASSERT_TRUE(opener_->ready());
    // The working folder is searched for a manual too: make it an empty one.
    savedCwd_ = fs::current_path();
    // The working folder belongs to the whole process, so TearDown has to put it back for the
    // tests that follow.
    fs::current_path(home_);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at the ready() assertion. The saved path is still
    // empty then, and setting an empty working folder would throw.
    if (!savedCwd_.empty()) fs::current_path(savedCwd_);
    opener_.reset();
    RootViewTest::TearDown();
  }
  // The first entry is the number of arguments the opener received, as text; the arguments follow
  // it.
  std::vector<std::string> openerArguments() { return opener_->arguments(); }
  std::unique_ptr<FakeDesktopOpener> opener_;
  fs::path savedCwd_;
};

TEST_F(ManualOpening, OpensTheLocalizedCopyAsTheOneArgument) {
  const fs::path manual = plugin::getAppDataDirectory() / plugin::kUserManualFileName;
  fs::create_directories(manual.parent_path());
  std::ofstream(manual) << "<html><head></head><body>manual</body></html>";
  // Stops here if the lookup finds a manual elsewhere first, since the checks below would then
  // read the wrong page.
  ASSERT_EQ(plugin::resolveLocalUserManualHtmlPath(), manual) << "another manual is installed on this machine";
  makeView();
  // Changed after the view exists, so the language has to be looked up when the manual is opened.
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::UiLang::German);
  view_->setOpenMenu(ToolbarMenu::Help);
  view_->onOpenManual();
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  const std::vector<std::string> args = openerArguments();
  ASSERT_EQ(args.size(), 2u);
  // A count of 1 shows that the path reached the opener whole and was not split into several
  // arguments.
  EXPECT_EQ(args[0], "1");
  const fs::path opened(args[1]);
  // What opens is a separate file under its own name, not the manual written above.
  EXPECT_EQ(opened.filename(), plugin::kActiveManualFileName);
  std::ifstream in(opened);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("\"de\""), std::string::npos) << page;  // forced to the interface language
  EXPECT_NE(page.find("manual</body>"), std::string::npos);
}

TEST_F(ManualOpening, WithoutALocalManualTheWebPageOpensInTheLanguage) {
  ASSERT_TRUE(plugin::resolveLocalUserManualHtmlPath().empty()) << "a manual is installed on this machine";
  makeView();
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::UiLang::Korean);
  view_->onOpenManual();
  const std::vector<std::string> args = openerArguments();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "1");
  // rfind with position 0 can match at the very start only, which makes this a prefix test.
  EXPECT_EQ(args[1].rfind("https://", 0), 0u);
  EXPECT_NE(args[1].find("/manual.html?lang=ko"), std::string::npos) << args[1];
}

}  // namespace
