#ifndef TAVRINE_AGENT_AGENT_JSON_H_
#define TAVRINE_AGENT_AGENT_JSON_H_

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tavrine/agent/agent_records.h"
#include "velmarq/base/models.h"

namespace tavrine {

// A JSON value of an agent reply. Object keys are found in logarithmic time, so a reply with very
// many keys is read promptly; numbers keep their written kind, so 12 and 12.0 stay apart.
using AgentJson = nlohmann::json;

// A request body. Its object keys stay in the order they were written: the agent's API gives
// each body's key order.
using AgentRequestJson = nlohmann::ordered_json;

// Readers of reply objects. Keys are read in a fixed order, so the first key that fails decides
// the error:
// - a required key that is missing or null, or a value of another kind, throws
//   AgentReplyTypeError naming the key (an integer must be written without fraction or
//   exponent, so 12.0 is no integer);
// - a date-time text in another form throws velmarq::FormatException naming the key;
// - optional keys that are missing or null give none, lists give empty lists;
// - text lists skip non-text elements, object lists skip non-object elements, but one object
//   element that fails makes the whole reply fail;
// - nested objects (progress, scan result, a job's target index) of another kind give none.

// The reply of GET /v1/info.
AgentInfo agentInfoFromJson(const AgentJson& reply);

// A job object: the reply of GET /v1/jobs/<id>.
AgentJobSnapshot jobFromJson(const AgentJson& object);

// The "jobs" list of GET /v1/jobs, in the agent's order.
std::vector<AgentJobSnapshot> jobListFromJson(const AgentJson& reply);

// The "id" of a reply that starts a job.
std::string jobIdFromJson(const AgentJson& reply);

// The reply of GET /v1/directories: "directories" is checked first, then "currentPath" and
// "parentPath", then each directory object in array order.
AgentDirectoryListing directoryListingFromJson(const AgentJson& reply);

// The reply of GET /v1/target-index: none unless "available" is the JSON value true and
// "lastUpdated" is a JSON string; "fileCount" defaults to 0.
std::optional<AgentTargetIndexInfo> targetIndexSummaryFromJson(const AgentJson& reply);

// Request bodies, with their keys in the order the agent's API gives.

// {"sources": [...], "targetPath": ..., "dateFolderFormat": ...}; one source object per source in
// the given (priority) order, each {"path", "deleteEmptyDirectories", "organizationMode",
// "parentFolderDateMode", "preserveFolderStructure"}, enumeration values by their names.
AgentRequestJson scanAndPlanRequest(const std::vector<velmarq::PhotoSource>& sources,
                                    const std::string& targetPath,
                                    velmarq::TargetDateFolderFormat dateFolderFormat);

// {"targetPath": ...}
AgentRequestJson targetScanRequest(const std::string& targetPath);

// {"confirm": true}
AgentRequestJson executeRequest();

// {} for stop and cancel.
AgentRequestJson emptyRequest();

// Compact JSON text of a request body: no white space, keys in insertion order, UTF-8.
// Throws velmarq::FormatException when a text of the body is not valid UTF-8.
std::string requestText(const AgentRequestJson& body);

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_JSON_H_
