/*
 * Builds the exceptions the agent client throws, with their message texts, and shortens reply text
 * for quoting in messages. quotedReplyPart keeps at most kQuotedReplyLength characters, counting
 * only UTF-8 lead bytes, and marks a cut with an ellipsis.
 */
#include "tavrine/agent/agent_errors.h"

#include <cstdio>

namespace tavrine {

namespace {

// A duration in the form hours:minutes:seconds.microseconds, as in "0:00:15.000000".
std::string durationText(std::chrono::milliseconds limit) {
  // For 15000 ms this gives 15000000 µs: 0 hours, 0 minutes, 15 seconds and fraction 0, so
  // "0:00:15.000000". Hours do not wrap, so 90000000 ms gives "25:00:00.000000".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  const long long hours = micros / 3600000000LL;
  const long long minutes = micros / 60000000LL % 60;
  const long long seconds = micros / 1000000LL % 60;
  const long long fraction = micros % 1000000LL;
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%06lld", hours, minutes, seconds, fraction);
  return text;
}

bool isContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string quotedReplyPart(std::string_view text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isContinuationByte(text[i]))
      continue;
    // The cut falls before the lead byte of the first character past the limit, so no multi-byte
    // character is split. Text of exactly the limit is returned whole.
    if (characters == kQuotedReplyLength)
      return std::string(text.substr(0, i)) + "\u2026";
    ++characters;
  }
  return std::string(text);
}

AgentJobCancelled::AgentJobCancelled() : std::runtime_error("Agent job cancelled.") {}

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
