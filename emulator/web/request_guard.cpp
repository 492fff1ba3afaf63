#include "web/request_guard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

namespace hostemu::web {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

RequestGuard::RequestGuard(uint16_t port, std::string token) : port_(port), token_(std::move(token)) {}

bool RequestGuard::isOwnHost(std::string_view host) const {
  const std::string wanted = lower(host);
  // rfind takes the last colon, the one before the port; a host without a port is refused.
  const size_t colon = wanted.rfind(':');
  if (colon == std::string::npos || std::string_view(wanted).substr(colon + 1) != std::to_string(port_))
    return false;
  const std::string_view name = std::string_view(wanted).substr(0, colon);
  // Only exact names pass: "localhost.example:8080" or "[::1]:8080" fails for port 8080.
  return name == "127.0.0.1" || name == "localhost";
}

bool RequestGuard::isOwnOrigin(std::string_view origin) const {
  constexpr std::string_view scheme = "http://";
  const std::string wanted = lower(origin);
  return wanted.size() > scheme.size() && wanted.compare(0, scheme.size(), scheme) == 0 &&
         isOwnHost(std::string_view(wanted).substr(scheme.size()));
}

bool RequestGuard::tokenMatches(std::string_view candidate) const {
  // Every byte is compared whatever the first difference, so that the time
  // of a refusal tells nothing about the token.
  if (candidate.size() != token_.size())
    return false;
  unsigned difference = 0;
  for (size_t i = 0; i < token_.size(); ++i)
    difference |= unsigned(uint8_t(candidate[i]) ^ uint8_t(token_[i]));
  return difference == 0;
}

std::string RequestGuard::cookieName() const {
  return "hostemu-" + std::to_string(port_);
}

std::string RequestGuard::setCookieHeader() const {
  return cookieName() + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string RequestGuard::cookieToken(std::string_view cookies) const {
  const std::string name = cookieName();
  while (!cookies.empty()) {
    const size_t end = cookies.find(';');
    std::string_view pair = trim(cookies.substr(0, end));
    // A pair with no ';' after it is the last, so the loop ends once it is handled.
    cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
    const size_t equals = pair.find('=');
    // Names are compared exactly and the first matching pair wins, its value taken as is; "a=1;
    // hostemu-8080=ab" gives "ab" for port 8080.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

Verdict RequestGuard::check(const RequestFacts &request) const {
  if (!isOwnHost(request.host)) {
    return Verdict{
        Refusal::badHost, 421,
        "hostemu serve answers only requests for 127.0.0.1:" + std::to_string(port_) + "; open the address it printed"};
  }
  if (request.origin && !isOwnOrigin(*request.origin)) {
    return Verdict{Refusal::badOrigin, 403,
                   "hostemu serve refuses requests from pages of other sites (Origin " + *request.origin + ")"};
  }
  if (request.fetchSite == "cross-site") {
    return Verdict{Refusal::crossSite, 403, "hostemu serve refuses requests from pages of other sites"};
  }
  const std::string fromCookie = cookieToken(request.cookies);
  const std::array<const std::string *, 3> candidates = {&request.queryToken, &request.headerToken, &fromCookie};
  // Empty candidates are skipped, so noToken means none of the three carried anything. A non-empty
  // one that fails gives wrongToken, unless a later one matches.
  bool any = false;
  for (const std::string *candidate : candidates) {
    if (candidate->empty())
      continue;
    any = true;
    if (tokenMatches(*candidate))
      return Verdict{};
  }
  if (!any) {
    return Verdict{Refusal::noToken, 403,
                   "this request carries no token; open the address hostemu serve printed, with its ?token=..."};
  }
  return Verdict{Refusal::wrongToken, 403,
                 "this request carries a token of another server; open the address hostemu serve printed"};
}

std::string makeToken() {
  std::random_device source;  // the system's random source (getrandom or /dev/urandom)
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 8; ++i) {
    // Eight 32-bit words, each written as eight hex digits from the highest nibble down, give 64
    // digits.
    const uint32_t word = source();
    for (int shift = 28; shift >= 0; shift -= 4)
      token += kHex[(word >> shift) & 0xF];
  }
  return token;
}

}  // namespace hostemu::web
