#include "tavrine/agent/agent_reply.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"
#include "velmarq/text/unicode_text.h"

namespace tavrine {

namespace {

enum class Charset { utf8, latin1, ascii };

std::string_view trimAscii(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The charset parameter of a Content-Type value, lower-cased and unquoted; empty when none.
std::string charsetParameter(std::string_view contentType) {
  size_t start = contentType.find(';');
  while (start != std::string_view::npos) {
    const size_t end = contentType.find(';', start + 1);
    std::string_view parameter = contentType.substr(
        start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        velmarq::toLowerAscii(trimAscii(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trimAscii(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return velmarq::toLowerAscii(value);
    }
    start = end;
  }
  return "";
}

std::string mediaType(std::string_view contentType) {
  return velmarq::toLowerAscii(trimAscii(contentType.substr(0, contentType.find(';'))));
}

Charset charsetNamed(const std::string& name) {
  static constexpr std::array<std::string_view, 3> kUtf8 = {"utf-8", "utf8", "csutf8"};
  static constexpr std::array<std::string_view, 11> kAscii = {
      "us-ascii",       "ascii",          "us",       "iso646-us",
      "ansi_x3.4-1968", "ansi_x3.4-1986", "iso-ir-6", "iso_646.irv:1991",
      "ibm367",         "cp367",          "csascii"};
  if (std::find(kUtf8.begin(), kUtf8.end(), name) != kUtf8.end())
    return Charset::utf8;
  if (std::find(kAscii.begin(), kAscii.end(), name) != kAscii.end())
    return Charset::ascii;
  return Charset::latin1;  // the Latin-1 names, and every other named charset
}

Charset charsetFor(std::string_view contentType) {
  const std::string charset = charsetParameter(contentType);
  if (!charset.empty())
    return charsetNamed(charset);
  return mediaType(contentType) == "application/json" ? Charset::utf8 : Charset::latin1;
}

std::string byteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

[[noreturn]] void failInvalidByte(const char* charset, std::string_view body, size_t offset) {
  throw velmarq::FormatException("The agent's reply is not valid " + std::string(charset) +
                                 ": byte " + byteText(static_cast<unsigned char>(body[offset])) +
                                 " at offset " + std::to_string(offset) + ".");
}

std::string checkedUtf8(std::string_view body) {
  const size_t offset = velmarq::findInvalidUtf8(body);
  if (offset != std::string_view::npos)
    failInvalidByte("UTF-8", body, offset);
  return std::string(body);
}

std::string checkedAscii(std::string_view body) {
  for (size_t offset = 0; offset < body.size(); ++offset) {
    if (static_cast<unsigned char>(body[offset]) > 0x7F)
      failInvalidByte("US-ASCII", body, offset);
  }
  return std::string(body);
}

std::string latin1ToUtf8(std::string_view body) {
  std::string text;
  text.reserve(body.size());
  for (char c : body) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// The JSON reader's message without nlohmann's "[json.exception...] " prefix. The reader quotes
// what it read last ("last read: '...'"), which can be most of the reply; only its start is kept.
std::string jsonErrorMessage(const std::exception& error) {
  std::string_view message = error.what();
  if (!message.empty() && message.front() == '[') {
    const size_t end = message.find("] ");
    if (end != std::string_view::npos)
      message.remove_prefix(end + 2);
  }
  static constexpr std::string_view kLastRead = "last read: '";
  const size_t quoteStart = message.find(kLastRead);
  if (quoteStart == std::string_view::npos)
    return std::string(message);
  const size_t textStart = quoteStart + kLastRead.size();
  if (message.size() <= textStart || message.back() != '\'')
    return std::string(message);
  const std::string_view lastRead = message.substr(textStart, message.size() - 1 - textStart);
  return std::string(message.substr(0, textStart)) + quotedReplyPart(lastRead) + "'";
}

// Whether the arrays and objects of JSON text nest deeper than `limit` levels; brackets inside
// strings do not count. Text that is no JSON is left to the parser.
bool nestsDeeperThan(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Parses the reply text. Deep nesting is refused first: building the text of a value, and other
// recursive walks, would run out of stack on it.
AgentJson parseJson(const std::string& text) {
  if (nestsDeeperThan(text, kMaxReplyDepth)) {
    throw velmarq::FormatException("The agent's reply is nested deeper than " +
                                   std::to_string(kMaxReplyDepth) + " levels.");
  }
  try {
    return AgentJson::parse(text);
  } catch (const AgentJson::exception& error) {
    throw velmarq::FormatException("The agent's reply is not JSON: " + jsonErrorMessage(error));
  }
}

// The message of an error reply: the "error" text of an object, or a fixed text.
std::string errorMessage(const AgentJson& reply) {
  if (!reply.is_object())
    return "Invalid response from agent.";
  auto it = reply.find("error");
  if (it == reply.end() || it->is_null())
    return "Agent request failed.";
  if (it->is_string())
    return it->get<std::string>();
  return quotedReplyPart(it->dump());
}

}  // namespace

std::string decodeReplyText(std::string_view contentType, std::string_view body) {
  switch (charsetFor(contentType)) {
    case Charset::utf8:
      return checkedUtf8(body);
    case Charset::ascii:
      return checkedAscii(body);
    case Charset::latin1:
      break;
  }
  return latin1ToUtf8(body);
}

AgentJson decodeReply(int status, std::string_view contentType, std::string_view body) {
  AgentJson reply = parseJson(decodeReplyText(contentType, body));
  if (status < 200 || status > 299)
    throw velmarq::StateError(errorMessage(reply));
  if (!reply.is_object())
    throw velmarq::StateError("Invalid response from agent.");
  return reply;
}

}  // namespace tavrine
