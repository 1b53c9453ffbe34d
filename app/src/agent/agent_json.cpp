/*
 * Turns parsed agent replies into the app's job, scan, progress and directory types, and builds
 * the JSON bodies of requests. Each object is read through an ObjectReader that knows its place in
 * the reply. A key of the wrong kind throws AgentReplyTypeError naming the full path, such as
 * "scanResult.files[2].path", and what was found there. Missing or null keys are errors for
 * required values, and give none, zero, false or an empty list for the others. Nested readers get
 * places built from their parent's place. requestText serializes a request body and turns invalid
 * UTF-8 into a FormatException.
 */
#include "tavrine/agent/agent_json.h"

#include <cstdint>
#include <limits>

#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

using velmarq::DateTime;

// The place of a key inside the reply, as shown in error texts: "id", "scanResult.files[2].path".
std::string keyPlace(const std::string& context, const std::string& key) {
  // With an empty context the key stands alone; otherwise "scanResult" and "files" give
  // "scanResult.files".
  return context.empty() ? key : context + "." + key;
}

std::string elementPlace(const std::string& place, size_t index) {
  return place + "[" + std::to_string(index) + "]";
}

// A number_unsigned value fits only up to the int64 maximum, so 9223372036854775808 is refused.
// Negative integers are number_integer and always fit. Floats fail even when whole, such as 3.0.
bool fitsInt64(const AgentJson& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
}

// What a value is, as the error texts say it.
std::string describe(const AgentJson* value) {
  if (value == nullptr)
    return "is missing";
  switch (value->type()) {
    case AgentJson::value_t::null:
      return "is null";
    case AgentJson::value_t::boolean:
      return "is a boolean";
    case AgentJson::value_t::number_integer:
    case AgentJson::value_t::number_unsigned:
      // Both integer kinds share one text. They are told apart only by whether the value fits
      // int64, which is the same test requiredInteger applies.
      return fitsInt64(*value) ? "is an integer" : "is an integer out of range";
    case AgentJson::value_t::number_float:
      return "is a number with a fraction or exponent";
    case AgentJson::value_t::string:
      return "is a string";
    case AgentJson::value_t::array:
      return "is an array";
    case AgentJson::value_t::object:
      return "is an object";
    default:
      return "is of an unknown kind";
  }
}

// Reads the keys of one JSON object by the agent's value rules. `context` is the object's place
// in the reply (empty for the reply object itself).
class ObjectReader {
 public:
  // The object is held by reference, so the reader must not outlive the JSON it reads. Each reader
  // here lives only inside one reading function.
  ObjectReader(const AgentJson& object, std::string context)
      : object_(object), context_(std::move(context)) {}

  // The value under `key`, or nullptr when the key is missing.
  const AgentJson* find(const std::string& key) const {
    // A non-object makes every key read as missing, so required reads on it fail with "is
    // missing".
    if (!object_.is_object())
      return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  // An explicit null counts as absent, the same as a missing key.
  bool isAbsent(const std::string& key) const {
    const AgentJson* value = find(key);
    return value == nullptr || value->is_null();
  }

  std::string place(const std::string& key) const { return keyPlace(context_, key); }

  [[noreturn]] void fail(const std::string& key, const std::string& expected) const {
    // The key is looked up again so the message says what was actually there, e.g. `Invalid agent
    // reply: "id" is a boolean; expected a string.`
    throw AgentReplyTypeError(place(key), describe(find(key)), expected);
  }

  std::string requiredText(const std::string& key) const {
    const AgentJson* value = find(key);
    if (value == nullptr || !value->is_string())
      fail(key, "a string");
    return value->get<std::string>();
  }

  std::optional<std::string> optionalText(const std::string& key) const {
    // Only a missing or null key gives none; a present value of another kind still fails through
    // requiredText.
    if (isAbsent(key))
      return std::nullopt;
    return requiredText(key);
  }

  int64_t requiredInteger(const std::string& key) const {
    const AgentJson* value = find(key);
    if (value == nullptr || !fitsInt64(*value))
      fail(key, "an integer");
    return value->get<int64_t>();
  }

  std::optional<int64_t> optionalInteger(const std::string& key) const {
    if (isAbsent(key))
      return std::nullopt;
    return requiredInteger(key);
  }

  // A missing or null key reads as 0, while a string or a float still throws.
  int64_t integerWithDefault(const std::string& key) const {
    if (isAbsent(key))
      return 0;
    return requiredInteger(key);
  }

  bool requiredBoolean(const std::string& key) const {
    const AgentJson* value = find(key);
    if (value == nullptr || !value->is_boolean())
      fail(key, "true or false");
    return value->get<bool>();
  }

  bool booleanWithDefault(const std::string& key) const {
    if (isAbsent(key))
      return false;
    return requiredBoolean(key);
  }

  DateTime requiredDateTime(const std::string& key) const {
    const AgentJson* value = find(key);
    // A non-string fails with AgentReplyTypeError. A string that DateTime::parse rejects throws
    // FormatException instead, quoting only the start of the text.
    if (value == nullptr || !value->is_string())
      fail(key, "a date-time string");
    const std::string text = value->get<std::string>();
    std::optional<DateTime> parsed = DateTime::parse(text);
    if (!parsed) {
      throw velmarq::FormatException("Invalid date format in \"" + place(key) +
                                     "\": " + quotedReplyPart(text));
    }
    return *parsed;
  }

  std::vector<std::string> textList(const std::string& key) const {
    std::vector<std::string> texts;
    // Non-string elements are dropped without error, so ["a", 1, null] gives ["a"]. Only a present
    // value that is not an array fails.
    if (isAbsent(key))
      return texts;
    const AgentJson* value = find(key);
    if (!value->is_array())
      fail(key, "an array");
    for (const AgentJson& element : *value) {
      if (element.is_string())
        texts.push_back(element.get<std::string>());
    }
    return texts;
  }

  // Checks the kind of an object list without reading its elements: missing or null is an empty
  // list, an array is read later, anything else fails.
  void checkObjectList(const std::string& key) const {
    if (isAbsent(key))
      return;
    if (!find(key)->is_array())
      fail(key, "an array");
  }

  // The object elements of the list under `key`, each read by `readElement`.
  template <typename T, typename ReadElement>
  std::vector<T> objectList(const std::string& key, ReadElement readElement) const {
    // This fails before anything is built when the value is neither absent nor an array.
    checkObjectList(key);
    std::vector<T> items;
    if (isAbsent(key))
      return items;
    const AgentJson& list = *find(key);
    // Non-object elements are skipped, but places keep the original array index. An error in the
    // third element therefore reads "files[2]..." even when an earlier element was skipped.
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].is_object())
        items.push_back(readElement(list[i], elementPlace(place(key), i)));
    }
    return items;
  }

 private:
  const AgentJson& object_;
  // This is the prefix of every place this reader reports, and it is empty for the top-level
  // reply.
  std::string context_;
};

velmarq::MediaFile mediaFileFromJson(const AgentJson& object, const std::string& context) {
  ObjectReader r(object, context);
  velmarq::MediaFile file;
  file.path = r.requiredText("path");
  file.sourcePath = r.requiredText("sourcePath");
  file.sizeBytes = r.requiredInteger("sizeBytes");
  r.requiredDateTime("modified");  // validated, then dropped
  file.sha256 = r.requiredText("sha256");
  // A null or missing captureDate leaves the field as default-constructed; any other value must be
  // a parseable date-time string.
  if (!r.isAbsent("captureDate"))
    file.captureDate = r.requiredDateTime("captureDate");
  return file;
}

velmarq::DuplicateGroup duplicateGroupFromJson(const AgentJson& object,
                                               const std::string& context) {
  ObjectReader r(object, context);
  r.requiredText("sha256");  // validated, then dropped
  velmarq::DuplicateGroup group;
  // Each file is read with a place such as "scanResult.duplicateGroups[0].files[1]".
  group.files = r.objectList<velmarq::MediaFile>("files", mediaFileFromJson);
  return group;
}

std::optional<velmarq::ScanResult> scanResultFromJson(const AgentJson& value,
                                                      const std::string& context) {
  // Anything but an object, including the null that nestedValue gives for a missing key, yields no
  // result rather than an error.
  if (!value.is_object())
    return std::nullopt;
  ObjectReader r(value, context);
  velmarq::ScanResult result;
  result.files = r.objectList<velmarq::MediaFile>("files", mediaFileFromJson);
  result.duplicateGroups =
      r.objectList<velmarq::DuplicateGroup>("duplicateGroups", duplicateGroupFromJson);
  result.errors = r.textList("errors");
  result.wasStopped = r.booleanWithDefault("wasStopped");
  result.organizedTargetFiles = r.integerWithDefault("organizedTargetFiles");
  return result;
}

std::optional<velmarq::OperationProgress> progressFromJson(const AgentJson& value,
                                                           const std::string& context) {
  if (!value.is_object())
    return std::nullopt;
  ObjectReader r(value, context);
  velmarq::OperationProgress progress;
  progress.phase = r.requiredText("phase");
  progress.processed = r.requiredInteger("processed");
  // total and currentPath may be missing or null; present values of the wrong kind still fail.
  progress.total = r.optionalInteger("total");
  progress.currentPath = r.optionalText("currentPath");
  return progress;
}

velmarq::MoveAction moveActionFromJson(const AgentJson& object, const std::string& context) {
  ObjectReader r(object, context);
  velmarq::MoveAction move;
  move.source = r.requiredText("source");
  move.destination = r.requiredText("destination");
  move.sha256 = r.requiredText("sha256");
  move.isDuplicate = r.requiredBoolean("isDuplicate");
  move.sizeBytes = r.requiredInteger("sizeBytes");
  return move;
}

// A job's "targetIndex": anything but an object, or an object whose "lastUpdated" is no string,
// gives none without error.
std::optional<AgentTargetIndexInfo> targetIndexInfoFromJson(const AgentJson& value,
                                                            const std::string& context) {
  if (!value.is_object())
    return std::nullopt;
  ObjectReader r(value, context);
  const AgentJson* lastUpdated = r.find("lastUpdated");
  // lastUpdated is checked by hand first, so a missing or non-string value means no index. A
  // string that does not parse still throws FormatException in the next read.
  if (lastUpdated == nullptr || !lastUpdated->is_string())
    return std::nullopt;
  AgentTargetIndexInfo info;
  info.lastUpdated = r.requiredDateTime("lastUpdated");
  info.fileCount = r.integerWithDefault("fileCount");
  return info;
}

// A nested object under `key`: the value itself, or null when the key is missing.
const AgentJson& nestedValue(const ObjectReader& r, const std::string& key) {
  // A static null gives a reference that stays valid after return; a local would dangle.
  static const AgentJson kNull;
  const AgentJson* value = r.find(key);
  return value == nullptr ? kNull : *value;
}

AgentJobSnapshot jobAt(const AgentJson& object, const std::string& context) {
  ObjectReader r(object, context);
  AgentJobSnapshot job;
  job.id = r.requiredText("id");
  job.type = r.requiredText("type");
  job.state = r.requiredText("state");
  job.createdAt = r.requiredDateTime("createdAt");
  job.targetPath = r.optionalText("targetPath");
  // A missing "progress" becomes null and so no progress. The place is passed down so that errors
  // inside read as "progress.phase".
  job.progress = progressFromJson(nestedValue(r, "progress"), r.place("progress"));
  job.scanResult = scanResultFromJson(nestedValue(r, "scanResult"), r.place("scanResult"));
  // Unlike progress and scanResult, a plan of the wrong kind fails the whole job.
  job.plan = r.objectList<velmarq::MoveAction>("plan", moveActionFromJson);
  job.error = r.optionalText("error");
  job.targetIndex = targetIndexInfoFromJson(nestedValue(r, "targetIndex"), r.place("targetIndex"));
  return job;
}

AgentDirectory directoryFromJson(const AgentJson& object, const std::string& context) {
  ObjectReader r(object, context);
  AgentDirectory directory;
  directory.name = r.requiredText("name");
  directory.path = r.requiredText("path");
  return directory;
}

AgentRequestJson sourceObject(const velmarq::PhotoSource& source) {
  // Both the mode's name and a boolean preserveFolderStructure are sent. The boolean is true only
  // for that one mode.
  AgentRequestJson object = AgentRequestJson::object();
  object["path"] = source.path;
  object["deleteEmptyDirectories"] = source.deleteEmptyDirectories;
  object["organizationMode"] = std::string(velmarq::toName(source.organizationMode));
  object["parentFolderDateMode"] = std::string(velmarq::toName(source.parentFolderDateMode));
  object["preserveFolderStructure"] =
      source.organizationMode == velmarq::SourceOrganizationMode::preserveFolderStructure;
  return object;
}

}  // namespace

AgentInfo agentInfoFromJson(const AgentJson& reply) {
  // With an empty context, error places are bare top-level keys such as "apiVersion".
  ObjectReader r(reply, "");
  AgentInfo info;
  info.name = r.requiredText("name");
  info.version = r.requiredText("version");
  info.apiVersion = r.requiredInteger("apiVersion");
  info.allowedRoots = r.textList("allowedRoots");
  info.capabilities = r.textList("capabilities");
  return info;
}

AgentJobSnapshot jobFromJson(const AgentJson& object) {
  return jobAt(object, "");
}

std::vector<AgentJobSnapshot> jobListFromJson(const AgentJson& reply) {
  // Each job is read with the place "jobs[i]", so a bad id reads as "jobs[3].id".
  return ObjectReader(reply, "").objectList<AgentJobSnapshot>("jobs", jobAt);
}

std::string jobIdFromJson(const AgentJson& reply) {
  return ObjectReader(reply, "").requiredText("id");
}

AgentDirectoryListing directoryListingFromJson(const AgentJson& reply) {
  ObjectReader r(reply, "");
  // The list is checked first, so a directories value of the wrong kind is reported before any
  // fault in currentPath or parentPath.
  r.checkObjectList("directories");
  AgentDirectoryListing listing;
  listing.currentPath = r.optionalText("currentPath");
  listing.parentPath = r.optionalText("parentPath");
  listing.directories = r.objectList<AgentDirectory>("directories", directoryFromJson);
  return listing;
}

std::optional<AgentTargetIndexInfo> targetIndexSummaryFromJson(const AgentJson& reply) {
  ObjectReader r(reply, "");
  const AgentJson* available = r.find("available");
  // Only a boolean true counts; a missing key, false, or the string "true" all give none.
  if (available == nullptr || !available->is_boolean() || !available->get<bool>()) {
    return std::nullopt;
  }
  // The reply itself carries lastUpdated and fileCount at its top level.
  return targetIndexInfoFromJson(reply, "");
}

AgentRequestJson scanAndPlanRequest(const std::vector<velmarq::PhotoSource>& sources,
                                    const std::string& targetPath,
                                    velmarq::TargetDateFolderFormat dateFolderFormat) {
  AgentRequestJson sourceList = AgentRequestJson::array();
  for (const velmarq::PhotoSource& source : sources)
    sourceList.push_back(sourceObject(source));
  AgentRequestJson body = AgentRequestJson::object();
  body["sources"] = std::move(sourceList);
  body["targetPath"] = targetPath;
  body["dateFolderFormat"] = std::string(velmarq::toName(dateFolderFormat));
  return body;
}

AgentRequestJson targetScanRequest(const std::string& targetPath) {
  AgentRequestJson body = AgentRequestJson::object();
  body["targetPath"] = targetPath;
  return body;
}

AgentRequestJson executeRequest() {
  AgentRequestJson body = AgentRequestJson::object();
  body["confirm"] = true;
  return body;
}

AgentRequestJson emptyRequest() {
  return AgentRequestJson::object();
}

std::string requestText(const AgentRequestJson& body) {
  // nlohmann's dump throws type_error on a string that is not valid UTF-8. It is rethrown here as
  // FormatException.
  try {
    return body.dump();
  } catch (const AgentRequestJson::type_error&) {
    throw velmarq::FormatException("A text of the agent request is not valid UTF-8.");
  }
}

}  // namespace tavrine
