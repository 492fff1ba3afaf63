// Who may talk to the server: only a page of its own, opened from the
// address it printed. Every request must carry the token (in the query, a
// header or the cookie the page got with it); its Host must be the server's
// own address, so that a name of another site pointed at 127.0.0.1 gets
// nothing; and an Origin, where the browser sends one, must be the server's
// own, so that a page the person visits elsewhere can neither read from it
// nor drive the module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostemu::web {

enum class Refusal {
  none,
  badHost,     // Host missing or not this server's address
  badOrigin,   // Origin present and not this server's address
  crossSite,   // the browser says the request comes from another site
  noToken,     // no token at all
  wrongToken,  // a token, but not this server's
};

struct RequestFacts {
  std::string host;                   // the Host header, empty when missing
  std::optional<std::string> origin;  // the Origin header
  std::string fetchSite;              // Sec-Fetch-Site, empty when missing
  std::string queryToken;             // ?token=
  std::string headerToken;            // X-Hostemu-Token
  std::string cookies;                // the Cookie header
};

struct Verdict {
  Refusal refusal = Refusal::none;
  int status = 200;     // 403 or 421 when refused
  std::string message;  // one line for the person, when refused
  bool ok() const { return refusal == Refusal::none; }
};

class RequestGuard {
 public:
  RequestGuard(uint16_t port, std::string token);

  Verdict check(const RequestFacts &request) const;

  const std::string &token() const { return token_; }
  // The cookie that carries the token for the page's own scripts, named
  // after the port: servers on other ports of the same address keep theirs.
  std::string cookieName() const;
  std::string setCookieHeader() const;

 private:
  bool isOwnHost(std::string_view host) const;
  bool isOwnOrigin(std::string_view origin) const;
  bool tokenMatches(std::string_view candidate) const;
  std::string cookieToken(std::string_view cookies) const;

  uint16_t port_;
  std::string token_;
};

// 32 bytes from the system's random source, as 64 hex digits.
std::string makeToken();

}  // namespace hostemu::web
