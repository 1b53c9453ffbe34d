/*
 * Builds the exception types that the agent client throws. Each one is a std::runtime_error whose
 * message is fixed when it is constructed, and the timeout's message writes its limit through
 * durationText.
 */
#include "tavrine/agent_errors.h"

#include <cstdio>

namespace tavrine {

namespace {

// A duration in the form hours:minutes:seconds.microseconds, as in "0:00:15.000000".
std::string durationText(std::chrono::milliseconds limit) {
  // Works in whole microseconds, and hours do not wrap. For example, 3,725,500 ms is 3,725,500,000
  // µs, which gives 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds and a fraction of 500000,
  // so the text is "1:02:05.500000".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  const long long hours = micros / 3600000000LL;
  const long long minutes = micros / 60000000LL % 60;
  const long long seconds = micros / 1000000LL % 60;
  const long long fraction = micros % 1000000LL;
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, fraction);
  return text;
}

}  // namespace

AgentJobCancelled::AgentJobCancelled() : std::runtime_error("Agent job cancelled.") {}

// The key is also stored in key_, apart from the full message text.
AgentReplyTypeError::AgentReplyTypeError(std::string key, const std::string& found,
                                         const std::string& expected)
    : std::runtime_error("Invalid agent reply: \"" + key + "\" " + found + "; expected " +
                         expected + "."),
      key_(std::move(key)) {}

AgentRequestTimeout::AgentRequestTimeout(std::chrono::milliseconds limit)
    : std::runtime_error("TimeoutException after " + durationText(limit) +
                         ": Future not completed") {}

AgentConnectionError::AgentConnectionError(const std::string& text) : std::runtime_error(text) {}

}  // namespace tavrine
