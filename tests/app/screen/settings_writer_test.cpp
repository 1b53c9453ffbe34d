/*
 * Checks that withUserChanges builds the settings to store by taking each of three groups from the
 * on-screen copy when the user changed that group, and from the stored copy otherwise. The groups
 * are the processing settings (mode, agent URL and date folder format), the local workspace and
 * the remote workspace. The two inputs differ in every field, so a field copied from the wrong
 * side fails the comparison.
 */
#include "tavrine/screen/settings_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrine {
namespace {

// Builds a workspace with a single source at `source` and the given target path, so workspace
// equality also compares the source list.
WorkspaceSettings workspace(const std::string& source, const std::string& target) {
  velmarq::PhotoSource photoSource;
  photoSource.path = source;
  return WorkspaceSettings{{photoSource}, target};
}

// Settings whose every part names `name`.
AppSettings settingsNamed(const std::string& name, ProcessingMode mode,
                          velmarq::TargetDateFolderFormat format) {
  AppSettings settings;
  settings.processingMode = mode;
  settings.agentUrl = "http://" + name + ":8080";
  settings.localWorkspace = workspace("/" + name + "/local", "/" + name + "/target");
  settings.remoteWorkspace = workspace("/" + name + "/remote", "/" + name + "/remote-target");
  settings.targetDateFolderFormat = format;
  return settings;
}

// Each group is tested on its own, then with no changes and with all of them, so a flag that
// leaked into another group would show.
TEST(SettingsWriter, AStoreAfterAPartialRestoreReplacesOnlyWhatTheUserChanged) {
  const AppSettings stored = settingsNamed("stored", ProcessingMode::remote,
                                           velmarq::TargetDateFolderFormat::yearMonthDay);
  const AppSettings onScreen = settingsNamed("screen", ProcessingMode::local,
                                             velmarq::TargetDateFolderFormat::compactYearMonthDay);

  struct Case {
    const char* name;
    UserSettingChanges changes;
    bool processing;
    bool local;
    bool remote;
  };
  // The three flags in `changes` are, in order, processing, local and remote, matching the three
  // expectation columns after them.
  const Case cases[] = {
      {"nothing changed", {false, false, false}, false, false, false},
      {"processing settings", {true, false, false}, true, false, false},
      {"local workspace", {false, true, false}, false, true, false},
      {"remote workspace", {false, false, true}, false, false, true},
      {"everything", {true, true, true}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppSettings written = withUserChanges(stored, onScreen, c.changes);
    // The processing group covers three fields that move together, so one reference chooses the
    // expected side for all of them.
    const AppSettings& processing = c.processing ? onScreen : stored;
    EXPECT_EQ(written.processingMode, processing.processingMode);
    EXPECT_EQ(written.agentUrl, processing.agentUrl);
    EXPECT_EQ(written.targetDateFolderFormat, processing.targetDateFolderFormat);
    EXPECT_EQ(written.localWorkspace, (c.local ? onScreen : stored).localWorkspace);
    EXPECT_EQ(written.remoteWorkspace, (c.remote ? onScreen : stored).remoteWorkspace);
  }
}

}  // namespace
}  // namespace tavrine
