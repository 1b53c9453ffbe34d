/*
 * Persists AppSettings as one JSON text under a single preferences key and reads it back
 * leniently. save writes every field, and each workspace becomes an object with a sources array
 * and a targetPath. load keeps each well-formed source and gives defaults for fields that are
 * missing or of the wrong kind. When the text is absent, is not a JSON object, or holds a sources
 * value that is neither an array nor null, load returns default settings whose local workspace
 * comes from the legacy key.
 */
#include "tavrine/stores/settings_store.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tavrine {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The current key holds the whole settings object. The legacy key holds a single workspace object,
// which is read only when the current key gives nothing usable.
const QString kSettingsKey = QStringLiteral("app_settings_v2");
const QString kLegacyWorkspaceKey = QStringLiteral("folder_settings_v1");

// A stored text whose values are of kinds the reader cannot take. Caught inside this unit and
// turned into the defaults.
class UnreadableSettings : public std::runtime_error {
 public:
  UnreadableSettings() : std::runtime_error("unreadable settings") {}
};

std::optional<json> parseJson(const QString& text) {
  // With exceptions turned off, malformed text gives a discarded value instead of throwing, so for
  // example "{" yields nullopt.
  json value = json::parse(text.toStdString(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
}

// The member `key` of `object` when it is a string.
std::optional<std::string_view> stringMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::nullopt;
  // This is a view into the JSON's own string, so it stays valid only while `object` lives.
  return it->get_ref<const json::string_t&>();
}

bool isMissingOrNull(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null();
}

std::optional<velmarq::PhotoSource> sourceFromJson(const json& entry) {
  if (!entry.is_object())
    return std::nullopt;
  std::optional<std::string_view> path = stringMember(entry, "path");
  // A source without a non-empty path is dropped, and the rest of the load goes on.
  if (!path || path->empty())
    return std::nullopt;

  velmarq::PhotoSource source;
  source.path = std::string(*path);
  auto deleteEmpty = entry.find("deleteEmptyDirectories");
  // A flag that is missing or not a boolean counts as true.
  source.deleteEmptyDirectories =
      deleteEmpty != entry.end() && deleteEmpty->is_boolean() ? deleteEmpty->get<bool>() : true;

  // Older settings stored only the flag "preserveFolderStructure".
  auto preserve = entry.find("preserveFolderStructure");
  // The old flag counts only when organizationMode is absent or null, so any explicit mode wins.
  // For example, {"preserveFolderStructure": true} gives preserveFolderStructure, but once
  // "organizationMode": "x" is added, "x" goes to the name lookup instead.
  if (isMissingOrNull(entry, "organizationMode") && preserve != entry.end() &&
      preserve->is_boolean() && preserve->get<bool>()) {
    source.organizationMode = velmarq::SourceOrganizationMode::preserveFolderStructure;
  } else {
    // A mode that is not a string reaches the lookup as nullopt.
    source.organizationMode =
        velmarq::sourceOrganizationModeFromName(stringMember(entry, "organizationMode"));
  }
  source.parentFolderDateMode =
      velmarq::parentFolderDateModeFromName(stringMember(entry, "parentFolderDateMode"));
  return source;
}

ordered_json workspaceToJson(const WorkspaceSettings& workspace) {
  ordered_json sources = ordered_json::array();
  for (const velmarq::PhotoSource& source : workspace.sources) {
    ordered_json entry;
    entry["path"] = source.path;
    entry["deleteEmptyDirectories"] = source.deleteEmptyDirectories;
    entry["organizationMode"] = velmarq::toName(source.organizationMode);
    entry["parentFolderDateMode"] = velmarq::toName(source.parentFolderDateMode);
    sources.push_back(std::move(entry));
  }
  ordered_json object;
  object["sources"] = std::move(sources);
  // No target is written as JSON null, which the reader treats like a missing member.
  object["targetPath"] = workspace.targetPath ? ordered_json(*workspace.targetPath) : nullptr;
  return object;
}

// Throws UnreadableSettings for a "sources" that is neither an array nor null.
WorkspaceSettings workspaceFromJson(const json& value) {
  WorkspaceSettings workspace;
  // A workspace that is not an object (absent, null or a number) gives an empty workspace without
  // throwing.
  if (!value.is_object())
    return workspace;

  auto sources = value.find("sources");
  if (sources != value.end() && !sources->is_null()) {
    // A bad entry only drops that source, but a bad sources container rejects the whole stored
    // settings.
    if (!sources->is_array())
      throw UnreadableSettings();
    for (const json& entry : *sources) {
      if (std::optional<velmarq::PhotoSource> source = sourceFromJson(entry)) {
        workspace.sources.push_back(std::move(*source));
      }
    }
  }
  std::optional<std::string_view> target = stringMember(value, "targetPath");
  // An empty string reads as no target, so a target saved as "" comes back unset.
  if (target && !target->empty())
    workspace.targetPath = std::string(*target);
  return workspace;
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(std::make_unique<QSettingsPreferencesStore>()) {}

SettingsStore::SettingsStore(std::unique_ptr<PreferencesStore> preferences)
    : preferences_(std::move(preferences)) {}

QCoro::Task<AppSettings> SettingsStore::load() {
  std::optional<QString> text = co_await preferences_->readString(kSettingsKey);
  if (text) {
    std::optional<json> value = parseJson(*text);
    if (value && value->is_object()) {
      try {
        AppSettings settings;
        std::optional<std::string_view> mode = stringMember(*value, "processingMode");
        // Only the exact string "remote" selects remote. A missing or non-string member gives an
        // empty optional, which never equals "remote", so the mode is local.
        settings.processingMode = mode == "remote" ? ProcessingMode::remote : ProcessingMode::local;
        if (std::optional<std::string_view> url = stringMember(*value, "agentUrl")) {
          settings.agentUrl = std::string(*url);
        }
        // An absent key gives a null json value, which workspaceFromJson turns into an empty
        // workspace.
        settings.localWorkspace = workspaceFromJson(value->value("localWorkspace", json()));
        settings.remoteWorkspace = workspaceFromJson(value->value("remoteWorkspace", json()));
        settings.targetDateFolderFormat =
            velmarq::targetDateFolderFormatFromName(stringMember(*value, "targetDateFolderFormat"));
        co_return settings;
      } catch (const UnreadableSettings&) {
        // Falls through to the defaults below.
      }
    }
  }

  // Reached for stored text that is absent, unparsable, not an object or unreadable. Only the
  // local workspace is recovered from the legacy key, and every other field keeps the AppSettings
  // defaults.
  AppSettings defaults;
  defaults.localWorkspace = co_await loadLegacyWorkspace();
  co_return defaults;
}

QCoro::Task<void> SettingsStore::save(AppSettings settings) {
  ordered_json object;
  object["processingMode"] = toName(settings.processingMode);
  object["agentUrl"] = settings.agentUrl;
  object["localWorkspace"] = workspaceToJson(settings.localWorkspace);
  object["remoteWorkspace"] = workspaceToJson(settings.remoteWorkspace);
  object["targetDateFolderFormat"] = velmarq::toName(settings.targetDateFolderFormat);
  // ordered_json keeps the fields in the order they were set, so the stored text always lists them
  // in that order.
  const std::string text = object.dump();
  co_await preferences_->writeString(kSettingsKey, QString::fromStdString(text));
}

QCoro::Task<WorkspaceSettings> SettingsStore::loadLegacyWorkspace() {
  std::optional<QString> text = co_await preferences_->readString(kLegacyWorkspaceKey);
  if (!text)
    co_return WorkspaceSettings{};
  std::optional<json> value = parseJson(*text);
  // Unlike load, a parsed value that is not an object still reaches workspaceFromJson, which
  // returns an empty workspace for it.
  if (!value)
    co_return WorkspaceSettings{};
  try {
    co_return workspaceFromJson(*value);
  } catch (const UnreadableSettings&) {
    co_return WorkspaceSettings{};
  }
}

}  // namespace tavrine
