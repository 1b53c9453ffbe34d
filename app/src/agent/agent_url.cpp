/*
 * Checks the agent's base address and escapes text for its URLs. normalizeBaseUrl trims the
 * address and drops trailing slashes. It then accepts the address only with an http or https
 * scheme followed by "://", and otherwise throws FormatException with kAgentAddressError. Query
 * values and path segments are percent-encoded byte by byte and differ only in how a space is
 * written.
 */
#include "tavrine/agent/agent_url.h"

#include <QUrl>

#include <cstdio>

#include "velmarq/base/errors.h"

namespace tavrine {

namespace {

// This is the unreserved character set of RFC 3986; every other byte gets escaped.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendPercentEncoded(std::string& out, unsigned char byte) {
  char text[4];
  // "%%" prints one percent sign, so the byte for "/" gives "%2F".
  std::snprintf(text, sizeof text, "%%%02X", byte);
  out += text;
}

enum class Space { percentEncoded, plus };

// Keeps the unreserved bytes and percent-encodes every other one, the space as `space` says.
std::string percentEncode(std::string_view text, Space space) {
  std::string out;
  out.reserve(text.size());
  // Encoding works on bytes, so UTF-8 "é" (C3 A9) becomes "%C3%A9".
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out.push_back(c);
    } else if (byte == ' ' && space == Space::plus) {
      out.push_back('+');
    } else {
      appendPercentEncoded(out, byte);
    }
  }
  return out;
}

// True when the text continues with "//" right after its scheme's ":".
bool hasAuthorityPart(const QString& text, const QString& scheme) {
  return text.mid(scheme.size(), 3) == QStringLiteral("://");
}

}  // namespace

QString normalizeBaseUrl(const QString& address) {
  QString text = address.trimmed();
  while (text.endsWith(QLatin1Char('/')))
    text.chop(1);
  const QUrl url(text, QUrl::TolerantMode);
  const QString scheme = url.scheme();
  const QString lowerScheme = scheme.toLower();
  if (!url.isValid() ||
      (lowerScheme != QStringLiteral("http") && lowerScheme != QStringLiteral("https")) ||
      !hasAuthorityPart(text, scheme)) {
    throw velmarq::FormatException(kAgentAddressError);
  }
  // The trimmed text is returned rather than QUrl's form, so the scheme's case and the written
  // host stay as given.
  return text;
}

std::string escapeQueryValue(std::string_view value) {
  // A space becomes "+", as in form-encoded query strings.
  return percentEncode(value, Space::plus);
}

std::string escapePathSegment(std::string_view segment) {
  // A space becomes "%20", since "+" would be literal in a path.
  return percentEncode(segment, Space::percentEncoded);
}

bool isUsablePathSegment(std::string_view segment) {
  // "." and ".." are refused because URL resolution treats them as path steps rather than names.
  return !segment.empty() && segment != "." && segment != "..";
}

}  // namespace tavrine
