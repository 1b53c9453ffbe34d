#ifndef TAVRINE_AGENT_AGENT_ERRORS_H_
#define TAVRINE_AGENT_AGENT_ERRORS_H_

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrine {

// The longest part of an agent reply that an error text quotes, in characters.
inline constexpr size_t kQuotedReplyLength = 200;

// A part of an agent reply (UTF-8) as an error text quotes it: at most kQuotedReplyLength
// characters, followed by "…" when it was cut. A huge reply cannot make a huge message.
std::string quotedReplyPart(std::string_view text);

// The agent reported the followed job as cancelled. what() is "Agent job cancelled.".
// The screen recognises it by its type and reports a cancellation instead of a failure.
class AgentJobCancelled : public std::runtime_error {
 public:
  AgentJobCancelled();
};

// A key of an agent reply is missing or holds a value of another kind.
// what() is "Invalid agent reply: " followed by the key and what was wrong, for example
// `Invalid agent reply: "jobs[1].createdAt" is missing; expected a date-time string.`.
class AgentReplyTypeError : public std::runtime_error {
 public:
  // `key` is the key's place in the reply ("id", "scanResult.files[2].sizeBytes");
  // `found` says what stands there ("is missing", "is a string") and `expected` what was needed.
  AgentReplyTypeError(std::string key, const std::string& found, const std::string& expected);

  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// No complete reply arrived within the request's time limit. what() names the limit:
// "TimeoutException after 0:00:15.000000: Future not completed".
class AgentRequestTimeout : public std::runtime_error {
 public:
  explicit AgentRequestTimeout(std::chrono::milliseconds limit);
};

// The request did not reach the agent or got no HTTP reply (connection refused, host not found,
// TLS failure). what() is the network layer's own description followed by the request's URL;
// the URL never holds the API token, which travels only in a header.
class AgentConnectionError : public std::runtime_error {
 public:
  explicit AgentConnectionError(const std::string& text);
};

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_ERRORS_H_
