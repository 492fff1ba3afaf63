// hostemu serve as a program: what stops it from starting, and a server's
// life from its printed address to Ctrl-C, with requests from many
// connections at once and the module ended as the application ends it.
#include "hostemu_process.h"

#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

namespace {

using hostemu_test::ProgramRun;
using hostemu_test::ReadFile;
using hostemu_test::RunHostemu;
using hostemu_test::ScratchFolder;

// The example scene shipped with the sources; the server test expects 9 objects in it.
const std::string kDemo = std::string(KWANTEL_SOURCE_DIR) + "/examples/demo.json";

// A port on 127.0.0.1 held by this process while it lives.
class TakenPort {
 public:
  // Binding alone, with no listening loop, is enough to hold the port until this object is
  // destroyed, so hostemu's own bind on it fails; the port is 0 or less if nothing could be bound.
  TakenPort() { port_ = server_.bind_to_any_port("127.0.0.1"); }
  int port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
};

TEST(ServeStart, WhatKeepsTheServerFromStartingIsOneLineAndStatus2) {
  ScratchFolder scratch;
  TakenPort taken;
  ASSERT_GT(taken.port(), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  // Each case must end with status 2 and exactly one line on stderr that contains the text given:
  // a missing page folder, a missing scene, a taken port, a port above 65535, or an Euler order
  // that repeats an axis.
  const Case cases[] = {
      {{kDemo, "--page", (scratch / "nowhere").string()}, "hostemu: serve: the page is not in "},
      {{(scratch / "missing.json").string()}, "missing.json"},
      {{kDemo, "--port", std::to_string(taken.port())},
       "hostemu: serve: port " + std::to_string(taken.port()) + " on 127.0.0.1 is taken; choose another with --port"},
      {{kDemo, "--port", "70000"}, "--port"},
      {{kDemo, "--euler-order", "xyy"}, "--euler-order"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> arguments = {"serve", "--module", KWANTEL_WINDOWS_MODULE};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramRun run = RunHostemu(scratch, arguments);
    EXPECT_EQ(run.status, 2) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(hostemu_test::Lines(run.err).size(), 1u) << run.err;
  }
  // Checked outside the table because the scene comes before --module here and only the message is
  // checked, not the number of lines.
  ProgramRun noModule = RunHostemu(scratch, {"serve", kDemo, "--module", (scratch / "none.so").string()});
  EXPECT_EQ(noModule.status, 2);
  EXPECT_NE(noModule.err.find("no such module file"), std::string::npos) << noModule.err;
}

// hostemu serve running in the background, its output read as it comes.
class RunningServer {
 public:
  // The child writes stdout into a pipe and stderr into a file in the scratch folder; TMPDIR
  // points to the scratch folder so the server's private folder is made there, where ServerFolder
  // and the cleanup checks look for it.
  RunningServer(const ScratchFolder &scratch, std::vector<std::string> arguments) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    errFile_ = scratch / "serve-stderr";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      FILE *err = std::fopen(errFile_.c_str(), "w");
      dup2(fileno(err), STDERR_FILENO);
      close(out[0]);
      setenv("TMPDIR", scratch.path().c_str(), 1);
      // argv points into the child's own copy of the arguments, which stays alive until execv
      // replaces the process.
      std::vector<char *> argv{const_cast<char *>(HOSTEMU_PROGRAM), const_cast<char *>("serve")};
      for (std::string &a : arguments)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(HOSTEMU_PROGRAM, argv.data());
      // Reached only if execv fails; 127 is the usual status when a program could not be run.
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~RunningServer() {
    // A server not ended by stop is killed, so a failed assertion does not leave it running after
    // the test.
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // What it printed until text appeared, or until it ended or 60 s passed.
  std::string readUntil(const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // printed_ keeps growing over all calls, so each call returns everything printed so far, not
    // just the new part.
    while (printed_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd wait{out_, POLLIN, 0};
      // Polls every 200 ms so that the deadline is checked even when nothing is printed.
      if (poll(&wait, 1, 200) <= 0)
        continue;
      char buffer[4096];
      const ssize_t got = read(out_, buffer, sizeof buffer);
      // 0 means the child closed stdout (it ended) and a negative value is a read error; both end
      // the wait.
      if (got <= 0)
        break;
      printed_.append(buffer, static_cast<size_t>(got));
    }
    return printed_;
  }

  // Sends signal and waits for the exit status.
  int stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    // A text the server never prints, so this reads until end of file or until the deadline.
    readUntil("\x01");  // the rest of what it printed
    // A normal exit gives its own status; a death by signal gives 128 plus the signal number, so
    // SIGKILL would give 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string err() const { return ReadFile(errFile_); }

  // Reads the address it printed to open, with its port and token; false
  // when it printed none.
  bool readAddress() {
    std::smatch address;
    // Waits for "Ctrl-C", printed after the address; with --port 0 the server picks the port, and
    // the printed one is the only way to learn it.
    const std::string printed = readUntil("Ctrl-C");
    if (!std::regex_search(printed, address, std::regex(R"(open http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))")))
      return false;
    port_ = std::stoi(address[1]);
    // Every API request must send this header; without it the server answers 403.
    token_ = {{"X-Hostemu-Token", address[2]}};
    return true;
  }
  int port() const { return port_; }
  // The header that carries the token.
  const httplib::Headers &token() const { return token_; }
  const std::string &printed() const { return printed_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
  std::string printed_;
  std::filesystem::path errFile_;
  int port_ = 0;
  httplib::Headers token_;
};

TEST(ServeLife, ActionsFromManyConnectionsThenCtrlCEndsTheModuleWithTheSettingsSaved) {
  ScratchFolder scratch;
  const std::filesystem::path prefs = scratch / "prefs.json";
  RunningServer server(scratch, {kDemo, "--module", KWANTEL_WINDOWS_MODULE, "--port", "0", "--prefs", prefs.string()});
  ASSERT_TRUE(server.readAddress()) << server.printed() << server.err();
  const int port = server.port();
  const httplib::Headers &token = server.token();
  // Builds a new client on every call, so each action is its own connection; a failed request
  // gives a null JSON value, whose "ok" is not true.
  auto action = [&](const std::string &body) {
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Post("/api/action", token, body, "application/json");
    EXPECT_TRUE(answer);
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  };

  httplib::Client client("127.0.0.1", port);
  auto refused = client.Get("/api/scene");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto scene = client.Get("/api/scene", token);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->status, 200);
  // The scene is refused without the token and sent with it.
  EXPECT_EQ(nlohmann::json::parse(scene->body)["objects"].size(), 9u);

  EXPECT_EQ(action(R"({"kind": "invoke"})")["ok"], true);
  // Eight connections at once, each setting the step and pressing Round:
  // the host takes them one at a time, and every one is done.
  std::vector<std::thread> pages;
  std::atomic<int> done{0};
  // Even threads set 0.5 and odd ones 0.25, five times each: 8 × 5 = 40 set-and-press pairs, and
  // all of them must succeed.
  for (int p = 0; p < 8; ++p) {
    pages.emplace_back([&, p] {
      for (int i = 0; i < 5; ++i) {
        const std::string step = p % 2 == 0 ? "0.5" : "0.25";
        if (action(R"({"kind": "set", "id": 1101, "value": ")" + step + R"("})")["ok"] == true &&
            action(R"({"kind": "press", "id": 1001})")["ok"] == true)
          ++done;
      }
    });
  }
  for (std::thread &t : pages)
    t.join();
  EXPECT_EQ(done.load(), 40);
  // The value is out of range; the message tells the range the dialog takes.
  nlohmann::json refusedAction = action(R"({"kind": "set", "id": 1101, "value": "2000"})");
  EXPECT_EQ(refusedAction["ok"], false);
  EXPECT_EQ(refusedAction["message"], "number field 1101: 2000 is out of range; the dialog takes 0.0001 to 1000");
  // The last value set before the save, so the saved file must hold 0.125 whatever the threads
  // left.
  EXPECT_EQ(action(R"({"kind": "set", "id": 1101, "value": "0.125"})")["ok"], true);
  EXPECT_EQ(action(R"({"kind": "press", "id": 5004})")["ok"], true);  // Save Settings

  // SIGINT is what Ctrl-C sends; the server must end with status 0.
  EXPECT_EQ(server.stop(SIGINT), 0) << server.err();
  // The output was already read to the end in stop, so this only returns what was gathered.
  const std::string output = server.readUntil("stopped");
  EXPECT_NE(output.find("hostemu: serve: stopped"), std::string::npos) << output;
  nlohmann::json saved = nlohmann::json::parse(ReadFile(prefs));
  EXPECT_EQ(saved["plugins"]["1061771"]["1101"], nlohmann::json::parse(R"({"float": 0.125})"));
  // Every hostemu-serve- folder under the scratch folder must be gone after the stop.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("hostemu-serve-", 0), std::string::npos)
        << "the server's private folder is left behind: " << entry.path();
  }
}

TEST(ServeStart, TheHelpNamesTheEulerOrdersAsRoundAndRunDo) {
  ScratchFolder scratch;
  const ProgramRun serve = RunHostemu(scratch, {"serve", "--help"});
  const ProgramRun round = RunHostemu(scratch, {"round", "--help"});
  ASSERT_EQ(serve.status, 0);
  // Matches the --euler-order line plus the indented lines that continue it, stopping at the next
  // line that starts with a dash or is not indented.
  const std::regex option(R"(--euler-order ORDER[^\n]*(\n +[^- ][^\n]*)*)");
  std::smatch inServe;
  std::smatch inRound;
  ASSERT_TRUE(std::regex_search(serve.out, inServe, option)) << serve.out;
  ASSERT_TRUE(std::regex_search(round.out, inRound, option)) << round.out;
  // Both help texts must describe the option in exactly the same words.
  EXPECT_EQ(inServe.str(), inRound.str());
}

TEST(ServeLife, AGltfSceneOpensRoundsAndDownloadsInItsOwnFormatWithItsBuffers) {
  ScratchFolder scratch;
  const std::string gltf = std::string(KWANTEL_TEST_DATA) + "/gltf/separate/scene.gltf";
  // Read with another Euler order than the default: what the page rounds
  // and downloads is what hostemu round writes with the same options.
  RunningServer server(scratch, {gltf, "--module", KWANTEL_WINDOWS_MODULE, "--port", "0", "--euler-order", "zyx"});
  ASSERT_TRUE(server.readAddress()) << server.printed() << server.err();
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Headers &token = server.token();
  auto scene = client.Get("/api/scene", token);
  ASSERT_TRUE(scene);
  ASSERT_EQ(scene->status, 200) << scene->body;
  EXPECT_EQ(nlohmann::json::parse(scene->body)["name"], "scene.gltf");
  EXPECT_EQ(nlohmann::json::parse(scene->body)["eulerOrder"], "zyx");
  // Sets 1003 to 2 and the step to 0.5 before pressing Round, the same as the batch run below with
  // --scope all and --position-step 0.5.
  for (const char *body : {R"({"kind": "invoke"})", R"({"kind": "set", "id": 1003, "value": "2"})",
                           R"({"kind": "set", "id": 1101, "value": "0.5"})", R"({"kind": "press", "id": 1001})"}) {
    auto answer = client.Post("/api/action", token, body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(nlohmann::json::parse(answer->body)["ok"], true) << body << ": " << answer->body;
  }
  auto written = client.Post("/api/download", token, "", "application/json");
  ASSERT_TRUE(written);
  nlohmann::json download = nlohmann::json::parse(written->body);
  ASSERT_EQ(download["ok"], true) << written->body;
  // The .gltf comes first, then at least its buffer file.
  ASSERT_GE(download["files"].size(), 2u) << "the .gltf and the buffer it keeps beside it: " << written->body;
  EXPECT_EQ(download["files"][0], "scene.gltf");
  const std::string prefix = "/api/download/" + std::to_string(download["id"].get<int>()) + "/";
  auto file = client.Get(prefix + "scene.gltf", token);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(nlohmann::json::parse(file->body)["asset"]["version"], "2.0");
  for (const nlohmann::json &name : download["files"]) {
    auto each = client.Get(prefix + name.get<std::string>(), token);
    ASSERT_TRUE(each);
    EXPECT_EQ(each->status, 200) << name;
  }
  // An encoded "../" must not reach a file outside the download's folder.
  auto outside = client.Get(prefix + "..%2Fprefs.json", token);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 404);
  EXPECT_EQ(server.stop(SIGTERM), 0) << server.err();

  std::filesystem::create_directories(scratch / "batch");
  // The batch output with zyx must match the download byte for byte and the one with xyz must not,
  // which shows the Euler order changes the written file.
  for (const char *order : {"zyx", "xyz"}) {
    const ProgramRun batch = RunHostemu(
        scratch, {"round", gltf, "-o", (scratch / "batch" / "scene.gltf").string(), "--module", KWANTEL_WINDOWS_MODULE,
                  "--scope", "all", "--position-step", "0.5", "--euler-order", order});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const bool same = ReadFile(scratch / "batch" / "scene.gltf") == file->body;
    EXPECT_EQ(same, std::string(order) == "zyx") << "the page's download and hostemu round --euler-order " << order;
  }
}

// The server's private folder, made under TMPDIR (the scratch folder).
std::filesystem::path ServerFolder(const ScratchFolder &scratch) {
  // Returns an empty path when no hostemu-serve- folder exists, which is how the final check sees
  // that it was removed.
  for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
    if (entry.path().filename().string().rfind("hostemu-serve-", 0) == 0)
      return entry.path();
  }
  return {};
}

// Counts entries of any kind; a folder that does not exist or cannot be read counts as 0.
size_t FoldersIn(const std::filesystem::path &folder) {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    ++count;
  return count;
}

TEST(ServeLife, AGltfOpensFromThePageWithItsBufferAndImageSentAlongAndIsCleanedUpAfter) {
  ScratchFolder scratch;
  RunningServer server(scratch, {kDemo, "--module", KWANTEL_WINDOWS_MODULE, "--port", "0"});
  ASSERT_TRUE(server.readAddress()) << server.printed() << server.err();
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Headers &token = server.token();
  const std::filesystem::path separate = std::filesystem::path(KWANTEL_TEST_DATA) / "gltf" / "separate";
  auto part = [&](const char *name) {
    return httplib::MultipartFormData{"file", ReadFile(separate / name), name, "application/octet-stream"};
  };
  auto open = [&](const httplib::MultipartFormDataItems &items) {
    auto answer = client.Post("/api/scene", token, items);
    EXPECT_TRUE(answer);
    return answer ? nlohmann::json::parse(answer->body) : nlohmann::json();
  };
  // The private folder already exists here because the server made it before printing its address.
  const std::filesystem::path uploads = ServerFolder(scratch) / "uploads";

  // The .gltf alone is refused because its buffer was not sent with it.
  nlohmann::json alone = open({part("scene.gltf")});
  EXPECT_EQ(alone["ok"], false);
  EXPECT_EQ(alone["message"],
            "scene.gltf: its buffer scene.bin is not among the files picked; pick scene.gltf together with "
            "scene.bin (and the images it names)");
  EXPECT_EQ(FoldersIn(uploads), 0u) << "what a refused upload kept is removed";

  // The buffer and the image named by the .gltf are sent in the same request.
  nlohmann::json together = open({part("scene.gltf"), part("scene.bin"), part("checker.png")});
  EXPECT_EQ(together["ok"], true) << together.dump();
  EXPECT_EQ(together["message"], "");
  auto scene = client.Get("/api/scene", token);
  ASSERT_TRUE(scene);
  const nlohmann::json sent = nlohmann::json::parse(scene->body);
  EXPECT_EQ(sent["name"], "scene.gltf");
  EXPECT_EQ(sent["faces"].size(), 5u) << "Box, Plate, the two pillars and Spike drawn with their faces";

  // The download copies the image from where the upload keeps it.
  auto written = client.Post("/api/download", token, "", "application/json");
  ASSERT_TRUE(written);
  nlohmann::json download = nlohmann::json::parse(written->body);
  std::vector<std::string> files = download["files"];
  ASSERT_FALSE(files.empty()) << written->body;
  EXPECT_EQ(files[0], "scene.gltf");
  // Only the .gltf's place is fixed; the other names are sorted before they are compared.
  std::sort(files.begin() + 1, files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"scene.gltf", "checker.png", "scene.bin"})) << written->body;

  // Another scene in its place: the files of the one before are removed.
  nlohmann::json glb = open({httplib::MultipartFormData{
      "file", ReadFile(std::filesystem::path(KWANTEL_TEST_DATA) / "gltf" / "scene.glb"), "scene.glb", ""}});
  EXPECT_EQ(glb["ok"], true) << glb.dump();
  // One entry remains in uploads: the new scene's, with the previous scene's files removed.
  EXPECT_EQ(FoldersIn(uploads), 1u);
  EXPECT_EQ(server.stop(SIGINT), 0) << server.err();
  // After SIGINT the private folder is gone, uploads included.
  EXPECT_TRUE(ServerFolder(scratch).empty()) << "the private folder is removed at the end";
}

}  // namespace
