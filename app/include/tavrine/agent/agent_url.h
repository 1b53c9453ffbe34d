#ifndef TAVRINE_AGENT_AGENT_URL_H_
#define TAVRINE_AGENT_AGENT_URL_H_

#include <QString>

#include <string>
#include <string_view>

namespace tavrine {

// The text of the address error.
inline constexpr char kAgentAddressError[] =
    "Agent address must be a complete http:// or https:// URL.";

// The agent address as the client keeps it: white space removed at both ends and the whole run
// of "/" at the end removed, otherwise as typed (letter case, port and any path prefix stay).
// Throws velmarq::FormatException(kAgentAddressError) unless the text parses as a URL with an
// authority part ("//" after the scheme) and the scheme http or https in any letter case.
QString normalizeBaseUrl(const QString& address);

// A query value: UTF-8 bytes, where letters, digits and "-", ".", "_", "~" stay, a blank becomes
// "+" and every other byte "%" and two upper-case hexadecimal digits ("/" becomes "%2F").
std::string escapeQueryValue(std::string_view value);

// One path segment taken from outside (an agent's job id): every byte but letters, digits and
// "-", ".", "_", "~" becomes "%" and two upper-case hexadecimal digits, so that the segment cannot
// add segments, a query or a fragment ("a/b?c" becomes "a%2Fb%3Fc"). Ids of letters, digits,
// "-" and "_" are unchanged. The dot segments "." and ".." cannot be escaped this way (URL
// parsers decode "%2E" again); isUsablePathSegment refuses them.
std::string escapePathSegment(std::string_view segment);

// False for the segments that would change the path they stand in: "", "." and "..".
bool isUsablePathSegment(std::string_view segment);

}  // namespace tavrine

#endif  // TAVRINE_AGENT_AGENT_URL_H_
