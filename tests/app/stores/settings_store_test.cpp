/*
 * Checks that SettingsStore turns stored JSON texts into AppSettings and back over a preferences
 * store. load reads the text under "app_settings_v2". When that is missing or cannot be read as a
 * whole, it reads the older "folder_settings_v1" text, which fills only the local workspace. In a
 * readable text, single fields of the wrong type keep their defaults. Loading never writes, and
 * save writes only the newer key, as compact JSON in a fixed key order. The last tests run the
 * same store over a real settings file through QSettingsPreferencesStore.
 */
#include "tavrine/stores/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/in_memory_stores.h"
#include "support/wait_for.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using test_support::InMemoryPreferencesStore;
using test_support::waitForTask;
using velmarq::ParentFolderDateMode;
using velmarq::PhotoSource;
using velmarq::SourceOrganizationMode;
using velmarq::TargetDateFolderFormat;

// Builds a source whose defaults (delete empty folders, organize by capture date, keep existing
// parent folders) equal what load gives for a source with only a path, as the "older key only"
// case shows.
PhotoSource source(std::string path, bool deleteEmpty = true,
                   SourceOrganizationMode mode = SourceOrganizationMode::captureDate,
                   ParentFolderDateMode parent = ParentFolderDateMode::keepExisting) {
  return PhotoSource{std::move(path), deleteEmpty, mode, parent};
}

AppSettings withLocal(WorkspaceSettings workspace) {
  AppSettings settings;
  settings.localWorkspace = std::move(workspace);
  return settings;
}

std::string describe(const AppSettings& s) {
  std::string text = std::string(toName(s.processingMode)) + " url=" + s.agentUrl +
                     " format=" + std::string(velmarq::toName(s.targetDateFolderFormat));
  for (const auto* w : {&s.localWorkspace, &s.remoteWorkspace}) {
    text += w == &s.localWorkspace ? " local[" : " remote[";
    for (const PhotoSource& p : w->sources) {
      text += p.path + "," + (p.deleteEmptyDirectories ? "del" : "keep") + "," +
              std::string(velmarq::toName(p.organizationMode)) + "," +
              std::string(velmarq::toName(p.parentFolderDateMode)) + ";";
    }
    text += "] target=" + w->targetPath.value_or("<none>");
  }
  return text;
}

struct LoadCase {
  const char* name;
  // nullopt means the key is not set at all, not that it is set to an empty text.
  std::optional<const char*> stored;        // "app_settings_v2"
  std::optional<const char*> storedLegacy;  // "folder_settings_v1"
  AppSettings expected;
};

std::vector<LoadCase> loadCases() {
  const WorkspaceSettings legacy{{source("/legacy/a")}, "/legacy/target"};
  AppSettings remote;
  remote.processingMode = ProcessingMode::remote;
  AppSettings emptyUrl;
  // Set explicitly so the case holds whatever default URL AppSettings has.
  emptyUrl.agentUrl = "";
  AppSettings dayMonth;
  dayMonth.targetDateFolderFormat = TargetDateFolderFormat::yearDayMonth;
  AppSettings slash;
  slash.targetDateFolderFormat = TargetDateFolderFormat::slashYearDayMonth;
  AppSettings remoteTarget;
  remoteTarget.remoteWorkspace.targetPath = "/agent/target";

  // Enum names match case-sensitively, and a number never counts. The older format name
  // yearDayMonthFolders still reads as yearDayMonth. A boolean true preserveFolderStructure gives
  // that mode only when organizationMode is missing or null; an unknown mode name falls back to
  // capture date. Sources without a non-empty string path are dropped, and the rest keep their
  // order and repeats. An empty or non-string target stays unset. Sources given as a string, or a
  // text that is no JSON object, make the whole newer text unreadable, so the older key is used
  // when present.
  return {
      {"nothing stored", std::nullopt, std::nullopt, AppSettings{}},
      {"older key only", std::nullopt,
       R"({"sources":[{"path":"/legacy/a"}],"targetPath":"/legacy/target"})", withLocal(legacy)},
      {"remote mode", R"({"processingMode":"remote"})", std::nullopt, remote},
      {"mode in other case", R"({"processingMode":"Remote"})", std::nullopt, AppSettings{}},
      {"mode as number", R"({"processingMode":1})", std::nullopt, AppSettings{}},
      {"empty agent url stays empty", R"({"agentUrl":""})", std::nullopt, emptyUrl},
      {"agent url as number", R"({"agentUrl":8765})", std::nullopt, AppSettings{}},
      {"older format name", R"({"targetDateFolderFormat":"yearDayMonthFolders"})", std::nullopt,
       dayMonth},
      {"slash format", R"({"targetDateFolderFormat":"slashYearDayMonth"})", std::nullopt, slash},
      {"format as number", R"({"targetDateFolderFormat":3})", std::nullopt, AppSettings{}},
      {"older preserve flag",
       R"({"localWorkspace":{"sources":[{"path":"/a","preserveFolderStructure":true}]}})",
       std::nullopt,
       withLocal({{source("/a", true, SourceOrganizationMode::preserveFolderStructure)}, {}})},
      {"older preserve flag with null mode",
       R"({"localWorkspace":{"sources":[{"path":"/a","organizationMode":null,)"
       R"("preserveFolderStructure":true}]}})",
       std::nullopt,
       withLocal({{source("/a", true, SourceOrganizationMode::preserveFolderStructure)}, {}})},
      {"preserve flag that is no boolean true",
       R"({"localWorkspace":{"sources":[{"path":"/a","preserveFolderStructure":"true"}]}})",
       std::nullopt, withLocal({{source("/a")}, {}})},
      {"mode wins over the older flag",
       R"({"localWorkspace":{"sources":[{"path":"/a","organizationMode":"eventFolders",)"
       R"("preserveFolderStructure":true}]}})",
       std::nullopt, withLocal({{source("/a", true, SourceOrganizationMode::eventFolders)}, {}})},
      {"unknown mode name",
       R"({"localWorkspace":{"sources":[{"path":"/a","organizationMode":"events",)"
       R"("preserveFolderStructure":true}]}})",
       std::nullopt, withLocal({{source("/a")}, {}})},
      {"all source options",
       R"({"localWorkspace":{"sources":[{"path":"/a","deleteEmptyDirectories":false,)"
       R"("organizationMode":"preserveFolderStructure",)"
       R"("parentFolderDateMode":"replaceWithCaptureDate","extra":1}]}})",
       std::nullopt,
       withLocal({{source("/a", false, SourceOrganizationMode::preserveFolderStructure,
                          ParentFolderDateMode::replaceWithCaptureDate)},
                  {}})},
      {"delete flag that is no boolean",
       R"({"localWorkspace":{"sources":[{"path":"/a","deleteEmptyDirectories":"false"}]}})",
       std::nullopt, withLocal({{source("/a", true)}, {}})},
      {"unusable entries are skipped in order",
       R"({"localWorkspace":{"sources":[{"path":"/a"},{"path":""},"/b",{"other":1},)"
       R"({"path":7},null,{"path":"/c"}]}})",
       std::nullopt, withLocal({{source("/a"), source("/c")}, {}})},
      {"repeated paths are kept", R"({"localWorkspace":{"sources":[{"path":"/a"},{"path":"/a"}]}})",
       std::nullopt, withLocal({{source("/a"), source("/a")}, {}})},
      {"null sources", R"({"localWorkspace":{"sources":null,"targetPath":"/t"}})", std::nullopt,
       withLocal({{}, "/t"})},
      {"empty target path", R"({"localWorkspace":{"targetPath":""}})", std::nullopt, AppSettings{}},
      {"target path as number", R"({"localWorkspace":{"targetPath":5}})", std::nullopt,
       AppSettings{}},
      {"workspace that is no object",
       R"({"processingMode":"remote","localWorkspace":[1],"remoteWorkspace":"x"})", std::nullopt,
       remote},
      {"remote workspace", R"({"remoteWorkspace":{"sources":[],"targetPath":"/agent/target"}})",
       std::nullopt, remoteTarget},
      {"sources as a string makes the whole text unreadable",
       R"({"processingMode":"remote","localWorkspace":{"sources":"/a"}})",
       R"({"sources":[{"path":"/legacy/a"}],"targetPath":"/legacy/target"})", withLocal(legacy)},
      {"sources as a string in the remote workspace",
       R"({"processingMode":"remote","remoteWorkspace":{"sources":"/a"}})", std::nullopt,
       AppSettings{}},
      {"sources as an object", R"({"localWorkspace":{"sources":{"path":"/a"}}})", std::nullopt,
       AppSettings{}},
      {"not json", "{processingMode: remote", std::nullopt, AppSettings{}},
      {"json null", "null", std::nullopt, AppSettings{}},
      {"json array", R"([{"processingMode":"remote"}])",
       R"({"sources":[{"path":"/legacy/a"}],"targetPath":"/legacy/target"})", withLocal(legacy)},
      {"unreadable older key", "null", R"({"sources":"/legacy/a"})", AppSettings{}},
      {"older key not json", std::nullopt, "][", AppSettings{}},
      {"older key that is no object", std::nullopt, R"([{"path":"/a"}])", AppSettings{}},
  };
}

TEST(SettingsStoreTest, LoadReadsStoredTextsTolerantly) {
  for (const LoadCase& c : loadCases()) {
    auto preferences = std::make_unique<InMemoryPreferencesStore>();
    if (c.stored)
      (*preferences->values())["app_settings_v2"] = QString::fromUtf8(*c.stored);
    if (c.storedLegacy) {
      (*preferences->values())["folder_settings_v1"] = QString::fromUtf8(*c.storedLegacy);
    }
    // The map is taken before preferences moves into the store. It is copied so the test can check
    // afterwards that load wrote nothing, not even a migration of the older text.
    auto values = preferences->values();
    const auto before = *values;
    SettingsStore store(std::move(preferences));

    const AppSettings loaded = waitForTask(store.load());
    EXPECT_EQ(describe(loaded), describe(c.expected)) << c.name;
    EXPECT_EQ(loaded, c.expected) << c.name;
    EXPECT_EQ(*values, before) << c.name << ": loading changed the stored texts";
  }
}

TEST(SettingsStoreTest, SaveWritesTheKeysInOrderWithoutWhitespace) {
  auto preferences = std::make_unique<InMemoryPreferencesStore>();
  // An older text is stored first so the test can show that save leaves it in place.
  auto values = preferences->values();
  (*values)["folder_settings_v1"] = R"({"sources":[]})";
  SettingsStore store(std::move(preferences));

  AppSettings settings;
  settings.processingMode = ProcessingMode::remote;
  settings.agentUrl = "http://10.0.0.2:8765";
  // Non-ASCII letters and embedded quotes check how path texts are written.
  settings.localWorkspace = {
      {source("/Users/ann/Fotos/Grüße", false, SourceOrganizationMode::eventFolders,
              ParentFolderDateMode::replaceWithCaptureDate),
       source("/b \"quoted\"", true, SourceOrganizationMode::preserveFolderStructure)},
      "/Volumes/Library"};
  settings.targetDateFolderFormat = TargetDateFolderFormat::slashYearDayMonth;
  waitForTask(store.save(settings));

  // Keys appear in a fixed order with no whitespace. Non-ASCII letters stay as UTF-8 rather than
  // escapes, and quotes get a backslash. An unset target is written as null, and the untouched
  // remote workspace is still written with its empty source list.
  const std::string expected =
      R"({"processingMode":"remote","agentUrl":"http://10.0.0.2:8765",)"
      R"("localWorkspace":{"sources":[{"path":"/Users/ann/Fotos/Grüße",)"
      R"("deleteEmptyDirectories":false,"organizationMode":"eventFolders",)"
      R"("parentFolderDateMode":"replaceWithCaptureDate"},{"path":"/b \"quoted\"",)"
      R"("deleteEmptyDirectories":true,"organizationMode":"preserveFolderStructure",)"
      R"("parentFolderDateMode":"keepExisting"}],"targetPath":"/Volumes/Library"},)"
      R"("remoteWorkspace":{"sources":[],"targetPath":null},)"
      R"("targetDateFolderFormat":"slashYearDayMonth"})";
  // Compares bytes, so a difference in how the umlauts are encoded fails too.
  EXPECT_EQ(values->at("app_settings_v2").toUtf8().toStdString(), expected);
  EXPECT_EQ(values->at("folder_settings_v1"), R"({"sources":[]})") << "the older key is kept";

  // Reading back what was written gives the same settings.
  EXPECT_EQ(waitForTask(store.load()), settings);
}

TEST(SettingsStoreTest, SaveReplacesAnUnreadableText) {
  auto preferences = std::make_unique<InMemoryPreferencesStore>();
  auto values = preferences->values();
  (*values)["app_settings_v2"] = "not json";
  SettingsStore store(std::move(preferences));

  // An unreadable text loads as defaults without error, and the save below overwrites it.
  EXPECT_EQ(waitForTask(store.load()), AppSettings{});
  AppSettings settings = withLocal({{source("/a")}, "/t"});
  waitForTask(store.save(settings));
  EXPECT_EQ(waitForTask(store.load()), settings);
}

TEST(SettingsStoreTest, FailuresOfThePreferencesStoreReachTheCaller) {
  {
    auto preferences = std::make_unique<InMemoryPreferencesStore>();
    // A failing read of the newer key throws instead of being taken as a missing key.
    preferences->failReadsOf("app_settings_v2");
    SettingsStore store(std::move(preferences));
    EXPECT_THROW(waitForTask(store.load()), std::runtime_error);
  }
  {
    auto preferences = std::make_unique<InMemoryPreferencesStore>();
    (*preferences->values())["app_settings_v2"] = "[]";
    // The newer text "[]" is unreadable, so load goes on to the older key, and that failing read
    // must throw as well.
    preferences->failReadsOf("folder_settings_v1");
    SettingsStore store(std::move(preferences));
    EXPECT_THROW(waitForTask(store.load()), std::runtime_error);
  }
  {
    auto preferences = std::make_unique<InMemoryPreferencesStore>();
    preferences->failWrites();
    SettingsStore store(std::move(preferences));
    EXPECT_THROW(waitForTask(store.save(AppSettings{})), std::runtime_error);
  }
}

TEST(QSettingsPreferencesStoreTest, KeepsStringsInTheSettingsFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("settings.ini");
  {
    // The first store lives in its own scope, so it is destroyed before the file is opened again
    // below.
    SettingsStore store(std::make_unique<QSettingsPreferencesStore>(file));
    EXPECT_EQ(waitForTask(store.load()), AppSettings{});
    waitForTask(store.save(withLocal({{source("/Users/ann/Fotos/Grüße")}, "/t"})));
  }
  QSettingsPreferencesStore preferences(file);
  std::optional<QString> text = waitForTask(preferences.readString("app_settings_v2"));
  ASSERT_TRUE(text.has_value());
  // A fresh file loads as defaults, and the default processing mode is written as "local".
  EXPECT_TRUE(text->startsWith(R"({"processingMode":"local")"));
  // Save never creates the older key.
  EXPECT_FALSE(waitForTask(preferences.readString("folder_settings_v1")).has_value());

  SettingsStore reopened(std::make_unique<QSettingsPreferencesStore>(file));
  EXPECT_EQ(waitForTask(reopened.load()), withLocal({{source("/Users/ann/Fotos/Grüße")}, "/t"}));
}

TEST(QSettingsPreferencesStoreTest, AFailedWriteIsThrown) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder path that runs through a plain file cannot be created, not even by root.
  QFile blocker(dir.filePath("plain-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The folder "plain-file" cannot be created because a file already has that name, so the write
  // must throw a FileSystemException.
  QSettingsPreferencesStore preferences(dir.filePath("plain-file/settings.ini"));
  EXPECT_THROW(waitForTask(preferences.writeString("app_settings_v2", "{}")),
               velmarq::FileSystemException);
}

}  // namespace
}  // namespace tavrine
