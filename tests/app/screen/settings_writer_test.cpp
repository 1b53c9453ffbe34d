#include "tavrine/screen/settings_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrine {
namespace {

WorkspaceSettings workspace(const std::string& source, const std::string& target) {
  velmarq::PhotoSource photoSource;
  photoSource.path = source;
  return WorkspaceSettings{{photoSource}, target};
}

TEST(SettingsWriter, AStoreAfterAPartialRestoreReplacesOnlyWhatTheUserChanged) {
  AppSettings stored;
  stored.processingMode = ProcessingMode::remote;
  stored.agentUrl = "http://stored:8080";
  stored.localWorkspace = workspace("/stored/local", "/stored/target");
  stored.remoteWorkspace = workspace("/stored/remote", "/stored/remote-target");
  stored.targetDateFolderFormat = velmarq::TargetDateFolderFormat::yearMonthDay;

  AppSettings onScreen;
  onScreen.processingMode = ProcessingMode::local;
  onScreen.agentUrl = "http://screen:8080";
  onScreen.localWorkspace = workspace("/screen/local", "/screen/target");
  onScreen.remoteWorkspace = workspace("/screen/remote", "/screen/remote-target");
  onScreen.targetDateFolderFormat = velmarq::TargetDateFolderFormat::compactYearMonthDay;

  struct Case {
    const char* name;
    UserSettingChanges changes;
    bool processing;
    bool local;
    bool remote;
  };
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
