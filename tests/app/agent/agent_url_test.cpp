/*
 * Checks the agent address and escaping helpers with table-driven cases. normalizeBaseUrl trims
 * surrounding whitespace and trailing slashes and keeps the letter case of scheme and host;
 * anything that is not a complete http or https URL makes it throw a FormatException with one
 * fixed text. escapeQueryValue and escapePathSegment are checked on their percent-encoding, and
 * isUsablePathSegment on which ids may stand as a path segment.
 */
#include "tavrine/agent/agent_url.h"

#include <gtest/gtest.h>

#include <string>

#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

TEST(AgentUrl, NormalisesAcceptedAddresses) {
  struct Case {
    const char* address;
    const char* expected;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8765", "http://127.0.0.1:8765"},
      {"  http://127.0.0.1:8765///  ", "http://127.0.0.1:8765"},
      {"\thttps://agent.local:8765/\n", "https://agent.local:8765"},
      {"https://agent.local:8765/tavrine/api/", "https://agent.local:8765/tavrine/api"},
      {"HTTP://Agent.Local:8765", "HTTP://Agent.Local:8765"},
      {"HttpS://agent.local", "HttpS://agent.local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(normalizeBaseUrl(QString::fromUtf8(c.address)).toStdString(), c.expected);
  }
}

// Every address here fails with the same message, whether it lacks a scheme, uses another scheme,
// has no host or has a non-numeric port.
TEST(AgentUrl, RefusesAddressesThatAreNoCompleteHttpUrl) {
  const char* cases[] = {
      "",
      "   ",
      "127.0.0.1:8765",
      "localhost:8765",
      "ftp://agent.local:21",
      "file:///Users/ann",
      "http:agent.local",
      "http:/agent.local",
      "http://",
      "///",
      "http://agent.local:port",
  };
  for (const char* address : cases) {
    SCOPED_TRACE(address);
    try {
      normalizeBaseUrl(QString::fromUtf8(address));
      // Reaching this line means nothing was thrown, which fails the case.
      ADD_FAILURE() << "accepted";
    } catch (const velmarq::FormatException& error) {
      EXPECT_STREQ(error.what(),
                   "FormatException: Agent address must be a complete http:// or https:// URL.");
    }
  }
}

TEST(AgentUrl, EscapesQueryValues) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // Query values turn a space into '+' and percent-encode '+', '/', '&', '=', '?', '#' and '%'
  // itself, while letters, digits and -._~ pass through. Non-ASCII text is encoded byte by byte
  // from its UTF-8 form, so the two bytes C3 BC become %C3%BC.
  const Case cases[] = {
      {"", ""},
      {"/Volumes/My Photos", "%2FVolumes%2FMy+Photos"},
      {"a+b&c=d", "a%2Bb%26c%3Dd"},
      {"Az09-._~", "Az09-._~"},
      {"/Fotos/M\xC3\xBCller", "%2FFotos%2FM%C3%BCller"},
      {"100%", "100%25"},
      {"a?b#c", "a%3Fb%23c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(escapeQueryValue(c.value), c.expected);
  }
}

TEST(AgentUrl, EscapesJobIdsAsOnePathSegment) {
  struct Case {
    const char* id;
    const char* expected;
  };
  // Unlike query values, a space becomes %20 here, and '%' is escaped too, so the already encoded
  // "x%2Fy" stays one literal segment, "x%252Fy", and never turns into a path separator.
  const Case cases[] = {
      {"job-42_A", "job-42_A"},
      {"3f2c1a9e-8b7d-4c1e-9f00-12ab34cd56ef", "3f2c1a9e-8b7d-4c1e-9f00-12ab34cd56ef"},
      {"../info", "..%2Finfo"},
      {"a/b?c#d", "a%2Fb%3Fc%23d"},
      {"a b", "a%20b"},
      {"x%2Fy", "x%252Fy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(escapePathSegment(c.id), c.expected);
  }
  // Only the empty id and the dot segments "." and ".." are refused; "..." is an ordinary name.
  EXPECT_TRUE(isUsablePathSegment("job-1"));
  EXPECT_TRUE(isUsablePathSegment("..."));
  EXPECT_FALSE(isUsablePathSegment(""));
  EXPECT_FALSE(isUsablePathSegment("."));
  EXPECT_FALSE(isUsablePathSegment(".."));
}

}  // namespace
}  // namespace tavrine
