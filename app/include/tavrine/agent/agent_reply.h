#ifndef TAVRINE_AGENT_AGENT_REPLY_H_
#define TAVRINE_AGENT_AGENT_REPLY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "tavrine/agent/agent_json.h"

namespace tavrine {

// The deepest nesting of arrays and objects that a reply may have; the reply itself is the first
// level. No reply of the agent's API comes near it.
inline constexpr size_t kMaxReplyDepth = 512;

// The body of an agent reply as UTF-8 text, read in the character set of `contentType` (the
// reply's Content-Type header, empty when there is none): the named charset when it is UTF-8,
// Latin-1 or US-ASCII under one of their usual names, Latin-1 for any other named charset;
// without a charset UTF-8 for application/json and Latin-1 for any other or a missing type.
// Throws velmarq::FormatException for bytes that are not valid in that character set.
std::string decodeReplyText(std::string_view contentType, std::string_view body);

// The reply rules, in order: the body is read as text (decodeReplyText) and parsed as JSON
// whatever the status (velmarq::FormatException for an empty or non-JSON body, or one nested
// deeper than kMaxReplyDepth); a status of 200 to 299 gives the parsed object; any other status
// throws velmarq::StateError with the object's "error" text, "Agent request failed." when the
// object has no "error" or it is null, and "Invalid response from agent." when the body is JSON
// but no object. A 2xx reply whose JSON is no object also throws "Invalid response from agent.".
AgentJson decodeReply(int status, std::string_view contentType, std::string_view body);

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_REPLY_H_
