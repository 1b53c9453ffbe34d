#include "tavrine/agent/agent_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using namespace std::string_literals;

// The outcome of a call as text: its result, or "error: " and the exception's text.
template <typename Call>
std::string outcome(Call call) {
  try {
    return call();
  } catch (const std::exception& error) {
    return "error: "s + error.what();
  }
}

TEST(AgentReply, ReadsTheBodyInTheCharsetOfItsContentType) {
  struct Case {
    const char* contentType;
    std::string body;
    std::string expected;  // UTF-8 text, or "error: " and the error text
  };
  const Case cases[] = {
      // application/json without charset: UTF-8.
      {"application/json", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"Application/JSON", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      // Any other or a missing type without charset: Latin-1.
      {"text/plain", "\"\xE9\"", "\"\xC3\xA9\""},
      {"", "\"\xE9\"", "\"\xC3\xA9\""},
      {"application/problem+json", "\"\xC3\xA9\"", "\"\xC3\x83\xC2\xA9\""},
      // A named charset wins, in any letter case and quoted or not.
      {"application/json; charset=ISO-8859-1", "\"\xE9\"", "\"\xC3\xA9\""},
      {"application/json;charset=latin1", "\"\xE9\"", "\"\xC3\xA9\""},
      {"text/html; charset=\"utf-8\"", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      {"text/plain; format=flowed; charset=UTF-8", "\"\xC3\xA9\"", "\"\xC3\xA9\""},
      // An unknown charset is read as Latin-1.
      {"application/json; charset=windows-1252", "\"\xE9\"", "\"\xC3\xA9\""},
      {"application/json; charset=us-ascii", "{\"a\":1}", "{\"a\":1}"},
      // Bytes not valid in the charset fail with a format error.
      {"application/json; charset=us-ascii", "\"\xE9\"",
       "error: FormatException: The agent's reply is not valid US-ASCII: byte 0xE9 at offset 1."},
      {"application/json", "\"\xC3(\"",
       "error: FormatException: The agent's reply is not valid UTF-8: byte 0xC3 at offset 1."},
      {"application/json", "\"\xC3",
       "error: FormatException: The agent's reply is not valid "
       "UTF-8: byte 0xC3 at offset 1."},
      {"application/json", "\xC0\xAF",  // overlong "/"
       "error: FormatException: The agent's reply is not valid UTF-8: byte 0xC0 at offset 0."},
      {"application/json", "\xED\xA0\x80",  // a UTF-16 surrogate
       "error: FormatException: The agent's reply is not valid UTF-8: byte 0xED at offset 0."},
      {"application/json", "\xF4\x90\x80\x80",  // beyond U+10FFFF
       "error: FormatException: The agent's reply is not valid UTF-8: byte 0xF4 at offset 0."},
      {"application/json", "\xF0\x9F\x93\xB7", "\xF0\x9F\x93\xB7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contentType) + " / " + c.body);
    EXPECT_EQ(outcome([&] { return decodeReplyText(c.contentType, c.body); }), c.expected);
  }
}

TEST(AgentReply, AppliesTheReplyRulesInOrder) {
  struct Case {
    int status;
    const char* contentType;
    std::string body;
    std::string expected;  // the reply object as compact JSON, or "error: " and the error text
  };
  const Case cases[] = {
      {200, "application/json", "{\"id\":\"job-1\"}", "{\"id\":\"job-1\"}"},
      {201, "application/json", " { } ", "{}"},
      {299, "application/json", "{}", "{}"},
      // Error statuses carry the agent's "error", or a fixed text.
      {404, "application/json", "{\"error\":\"Job not found.\"}",
       "error: Bad state: Job not found."},
      {409, "application/json", "{\"error\":42}", "error: Bad state: 42"},
      {500, "application/json", "{}", "error: Bad state: Agent request failed."},
      {500, "application/json", "{\"error\":null}", "error: Bad state: Agent request failed."},
      {300, "application/json", "{}", "error: Bad state: Agent request failed."},
      {199, "application/json", "{}", "error: Bad state: Agent request failed."},
      {400, "application/json", "[]", "error: Bad state: Invalid response from agent."},
      {400, "application/json", "\"oops\"", "error: Bad state: Invalid response from agent."},
      {503, "application/json", "null", "error: Bad state: Invalid response from agent."},
      // A Latin-1 error text arrives intact.
      {422, "text/plain", "{\"error\":\"Dossier introuvable: Cl\xE9ment\"}",
       "error: Bad state: Dossier introuvable: Cl\xC3\xA9ment"},
      // A 2xx reply whose JSON is no object is refused.
      {200, "application/json", "[]", "error: Bad state: Invalid response from agent."},
      {200, "application/json", "true", "error: Bad state: Invalid response from agent."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(outcome([&] { return decodeReply(c.status, c.contentType, c.body).dump(); }),
              c.expected);
  }
}

TEST(AgentReply, BodiesThatAreNoJsonFailWithAFormatErrorWhateverTheStatus) {
  struct Case {
    int status;
    const char* contentType;
    std::string body;
  };
  const Case cases[] = {
      {200, "application/json", ""},
      {200, "application/json", "{\"id\":"},
      {200, "application/json", "{\"a\":1} trailing"},
      {502, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {404, "", "Not Found"},
      // A malformed body fails before its status is looked at.
      {500, "application/json", "\"\xFF\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_THROW(decodeReply(c.status, c.contentType, c.body), velmarq::FormatException);
  }
  try {
    decodeReply(502, "text/html", "<html></html>");
    ADD_FAILURE() << "no error";
  } catch (const velmarq::FormatException& error) {
    EXPECT_EQ(
        std::string(error.what()).rfind("FormatException: The agent's reply is not JSON: ", 0), 0u)
        << error.what();
  }
}

// The part of an error text that quotes the reply is cut to 200 characters and an ellipsis, so
// a huge reply cannot become a huge message on the screen.
TEST(AgentReply, QuotesOnlyTheStartOfALongReplyInErrors) {
  const std::string ellipsis = "\xE2\x80\xA6";
  try {
    decodeReply(200, "application/json", "{\"id\":\"" + std::string(50 << 20, 'a'));
    ADD_FAILURE() << "no error";
  } catch (const velmarq::FormatException& error) {
    const std::string what = error.what();
    EXPECT_LT(what.size(), 400u);
    EXPECT_EQ(what.rfind("FormatException: The agent's reply is not JSON: ", 0), 0u) << what;
    const std::string quoted = "last read: '\"" + std::string(199, 'a') + ellipsis + "'";
    EXPECT_EQ(what.substr(what.size() - quoted.size()), quoted) << what;
  }
  std::string numbers = "[1";
  for (int i = 0; i < 100000; ++i)
    numbers += ",1";
  EXPECT_EQ(outcome([&] { return decodeReply(500, "", "{\"error\":" + numbers + "]}").dump(); }),
            "error: Bad state: " + numbers.substr(0, 200) + ellipsis);
}

// `depth` arrays, each holding the next: "[[...]]".
std::string nestedArrays(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// `depth` objects, each holding the next under "a": {"a":{"a":...{}}}.
std::string nestedObjects(size_t depth) {
  std::string text;
  for (size_t i = 1; i < depth; ++i)
    text += "{\"a\":";
  return text + "{}" + std::string(depth - 1, '}');
}

// A reply nested too deeply is refused before anything walks it: such an "error" value used to
// overflow the stack while its text was built.
TEST(AgentReply, RefusesRepliesNestedDeeperThanTheLimit) {
  const std::string refused =
      "error: FormatException: The agent's reply is nested deeper than 512 levels.";
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {500, "{\"error\":" + nestedArrays(60000) + "}", refused},
      {200, "{\"id\":\"job-1\",\"extra\":" + nestedArrays(60000) + "}", refused},
      {200, nestedArrays(100000), refused},
      {200, nestedObjects(100000), refused},
      // The reply object counts as the first level.
      {409, "{\"error\":" + nestedArrays(511) + "}",
       "error: Bad state: " + std::string(200, '[') + "\xE2\x80\xA6"},
      {409, "{\"error\":" + nestedArrays(512) + "}", refused},
      // Brackets inside strings are text, not nesting.
      {409, "{\"error\":\"" + std::string(1000, '[') + "\"}",
       "error: Bad state: " + std::string(1000, '[')},
      {409, "{\"error\":\"\\\"" + std::string(1000, '{') + "\"}",
       "error: Bad state: \"" + std::string(1000, '{')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 40));
    EXPECT_EQ(outcome([&] { return decodeReply(c.status, "application/json", c.body).dump(); }),
              c.expected);
  }
}

}  // namespace
}  // namespace tavrine
