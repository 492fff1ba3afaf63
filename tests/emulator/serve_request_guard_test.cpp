// Who may talk to hostemu serve, and which files of its page it hands out.
#include "web/page_files.h"
#include "web/request_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "temp_dir.h"

namespace {

using hostemu::web::pageFile;
using hostemu::web::Refusal;
using hostemu::web::RequestFacts;
using hostemu::web::RequestGuard;

// The guard is built with this 64-character token; any other token, or this one cut by a
// character, must be refused.
const std::string kToken(64, 'a');

// One row per request: the facts shown to the guard, plus the refusal and HTTP status it must
// answer with.
struct GuardCase {
  const char *what;
  RequestFacts facts;
  Refusal refusal;
  int status;
};

TEST(RequestGuard, AcceptsOnlyTheTokenFromTheServersOwnAddress) {
  const std::string otherToken(64, 'b');
  const GuardCase cases[] = {
      {"token in the query", {"127.0.0.1:8765", std::nullopt, "", kToken, "", ""}, Refusal::none, 200},
      {"token in the header", {"127.0.0.1:8765", std::nullopt, "", "", kToken, ""}, Refusal::none, 200},
      {"token in the cookie",
       {"localhost:8765", std::nullopt, "", "", "", "a=1; hostemu-8765=" + kToken},
       Refusal::none,
       200},
      {"own origin", {"127.0.0.1:8765", "http://127.0.0.1:8765", "same-origin", kToken, "", ""}, Refusal::none, 200},
      {"Host in capitals", {"LOCALHOST:8765", std::nullopt, "", kToken, "", ""}, Refusal::none, 200},
      {"no token", {"127.0.0.1:8765", std::nullopt, "", "", "", ""}, Refusal::noToken, 403},
      {"another server's token", {"127.0.0.1:8765", std::nullopt, "", otherToken, "", ""}, Refusal::wrongToken, 403},
      {"the token cut short", {"127.0.0.1:8765", std::nullopt, "", kToken.substr(1), "", ""}, Refusal::wrongToken, 403},
      {"the cookie of another port",
       {"127.0.0.1:8765", std::nullopt, "", "", "", "hostemu-8766=" + kToken},
       Refusal::noToken,
       403},
      {"a name pointed at 127.0.0.1", {"evil.example:8765", std::nullopt, "", kToken, "", ""}, Refusal::badHost, 421},
      {"another port", {"127.0.0.1:8766", std::nullopt, "", kToken, "", ""}, Refusal::badHost, 421},
      {"no port", {"127.0.0.1", std::nullopt, "", kToken, "", ""}, Refusal::badHost, 421},
      {"no Host", {"", std::nullopt, "", kToken, "", ""}, Refusal::badHost, 421},
      {"a page of another site",
       {"127.0.0.1:8765", "http://evil.example", "", kToken, "", ""},
       Refusal::badOrigin,
       403},
      {"an opaque origin", {"127.0.0.1:8765", "null", "", kToken, "", ""}, Refusal::badOrigin, 403},
      {"https on the own port",
       {"127.0.0.1:8765", "https://127.0.0.1:8765", "", kToken, "", ""},
       Refusal::badOrigin,
       403},
      {"a cross-site fetch", {"127.0.0.1:8765", std::nullopt, "cross-site", kToken, "", ""}, Refusal::crossSite, 403},
  };
  // The port given here is what the Host, the Origin and the cookie name are matched against.
  RequestGuard guard(8765, kToken);
  for (const GuardCase &c : cases) {
    hostemu::web::Verdict verdict = guard.check(c.facts);
    EXPECT_EQ(verdict.refusal, c.refusal) << c.what;
    EXPECT_EQ(verdict.status, c.status) << c.what;
    // A message comes with every refusal and never with an acceptance; a refused row prints its
    // message if this fails.
    EXPECT_EQ(verdict.message.empty(), c.refusal == Refusal::none) << c.what << ": " << verdict.message;
  }
}

TEST(RequestGuard, TheCookieIsTheServersOwnAndStaysOnItsSite) {
  RequestGuard guard(8765, kToken);
  // The cookie name carries the port, so servers on different ports of one host keep separate
  // cookies. HttpOnly hides the cookie from page scripts, and SameSite=Strict keeps it off
  // requests started by other sites.
  EXPECT_EQ(guard.setCookieHeader(), "hostemu-8765=" + kToken + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST(RequestGuard, TokensAreLongAndDifferEachTime) {
  std::set<std::string> tokens;
  // Twenty draws, each 64 lowercase hex digits; a single repeat would leave the set below 20.
  for (int i = 0; i < 20; ++i) {
    std::string token = hostemu::web::makeToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 20u);
}

TEST(PageFiles, OnlyThePagesOwnKindsOfFileInsideItsFolder) {
  TempDir page;
  std::filesystem::create_directories(page / "vendor" / "three");
  for (const char *name : {"index.html", "main.js", "style.css", "vendor/three/three.module.js", "notes.txt",
                           ".hidden.js", "Kwantel.pdf"}) {
    std::ofstream(page / name) << "x";
  }
  // `outside.js` sits beside the page folder and is the target of the "/../outside.js" row, so a
  // path that climbs out must be refused although the file exists.
  std::ofstream(page.path().parent_path() / "outside.js") << "x";
  struct Case {
    const char *url;
    const char *file;  // empty: refused
  };
  // Each refused row names a missing file, a kind of file the page does not serve, a hidden file,
  // a folder, or a path that is not plain. That means a leading slash missing, "..", an empty
  // segment or "%". All of them must give `nullopt`.
  const Case cases[] = {
      {"/", "index.html"},
      {"/main.js", "main.js"},
      {"/vendor/three/three.module.js", "vendor/three/three.module.js"},
      {"/style.css", "style.css"},
      {"/missing.js", ""},
      {"/notes.txt", ""},    // not a kind of file the page has
      {"/Kwantel.pdf", ""},  // the help document comes only when the module opens it
      {"/.hidden.js", ""},
      {"/../outside.js", ""},
      {"/vendor/../main.js", ""},
      {"/vendor//three/three.module.js", ""},
      {"/main.js%00", ""},
      {"main.js", ""},
      {"/vendor/three", ""},  // a folder
  };
  for (const Case &c : cases) {
    std::optional<std::filesystem::path> file = pageFile(page.path(), c.url);
    // An empty `file` field marks a URL that must be refused.
    if (*c.file == '\0') {
      EXPECT_FALSE(file.has_value()) << c.url;
    } else {
      ASSERT_TRUE(file.has_value()) << c.url;
      // An accepted URL maps to the same path under the page folder, with "/" mapped to
      // `index.html`.
      EXPECT_EQ(*file, page / c.file) << c.url;
    }
  }
  // `contentTypeOf` goes by the name's extension: `.js` gets UTF-8 JavaScript, `.pdf` its own type
  // although `pageFile` refuses it, and an unlisted `.json` falls back to
  // `application/octet-stream`.
  EXPECT_EQ(hostemu::web::contentTypeOf("a/b.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(hostemu::web::contentTypeOf("Kwantel.pdf"), "application/pdf");
  EXPECT_EQ(hostemu::web::contentTypeOf("scene.json"), "application/octet-stream");
}

}  // namespace
