/*
 * Rounds many files by starting this same program once per input as a child `round` command, with
 * worker threads pulling inputs from a shared counter. Each child's standard output and error go
 * to scratch files that are read back, removed and printed through Progress. Its mutex keeps one
 * file's output from mixing with another's or with the progress line. The worst child status
 * becomes the batch's exit status.
 */
#include "cli/round_batch.h"

#include "cli/child_program.h"
#include "cli/program_location.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace hostemu::cli {
namespace {

std::string readAll(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Redraws a one-line counter on stderr around each finished file's output; every public call holds
// the mutex.
class Progress {
 public:
  Progress(size_t total, bool shown) : total_(total), shown_(shown) {}

  // Prints a finished file's output, then the progress line again.
  void finished(const std::string &header, const std::string &output, const std::string &errors, bool failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    clear();
    ++done_;
    failed_ += failed ? 1 : 0;
    // Standard output is flushed before the header goes to stderr, so when both reach one terminal
    // the file's output comes first.
    std::fwrite(output.data(), 1, output.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", header.c_str());
    std::fwrite(errors.data(), 1, errors.size(), stderr);
    show();
  }

  void start() {
    std::lock_guard<std::mutex> lock(mutex_);
    show();
  }

  void end() {
    std::lock_guard<std::mutex> lock(mutex_);
    clear();
  }

 private:
  void show() {
    if (!shown_)
      return;
    // No newline: the line stays open so clear can erase it with a carriage return and an
    // erase-to-end-of-line sequence.
    std::fprintf(stderr, "hostemu: rounding: %zu of %zu files done%s", done_, total_,
                 failed_ > 0 ? (", " + std::to_string(failed_) + " failed").c_str() : "");
    std::fflush(stderr);
    onScreen_ = true;
  }
  void clear() {
    if (onScreen_)
      std::fprintf(stderr, "\r\033[K");
    onScreen_ = false;
  }

  std::mutex mutex_;
  size_t total_;
  size_t done_ = 0;
  size_t failed_ = 0;
  bool shown_;
  bool onScreen_ = false;
};

}  // namespace

int roundFiles(const RoundOptions &options, const std::vector<std::filesystem::path> &inputs,
               const std::filesystem::path &folder) {
  // Two inputs of one name would write one output: refused before any work.
  std::set<std::filesystem::path> names;
  for (const std::filesystem::path &input : inputs) {
    // Inputs are compared by file name alone, since every output lands directly in folder under
    // that name.
    if (!names.insert(input.filename()).second) {
      std::fprintf(stderr,
                   "hostemu: %s: another input has the name %s, and both would go to %s; round them "
                   "into separate folders\n",
                   input.string().c_str(), input.filename().string().c_str(),
                   (folder / input.filename()).string().c_str());
      return kBadInput;
    }
  }
  const std::filesystem::path program = programFile();
  if (program.empty()) {
    std::fprintf(stderr, "hostemu: cannot find this program's file to start it once per input\n");
    return kModuleFailed;
  }
  const std::vector<std::string> shared = roundArguments(options);
  std::random_device random;
  // A random tag keeps these scratch names apart from those of another batch running at the same
  // time; the index i keeps the inputs apart.
  const std::string tag = std::to_string(random()) + "-";
  const std::filesystem::path scratch = std::filesystem::temp_directory_path();

  Progress progress(inputs.size(), errorsGoToTerminal());
  progress.start();
  std::atomic<size_t> next{0};
  std::atomic<int> worst{0};
  std::mutex failedMutex;
  std::vector<std::string> failed;
  auto work = [&] {
    // Each fetch-and-increment hands one index to exactly one thread, so every input is rounded
    // once however the threads interleave.
    for (size_t i = next++; i < inputs.size(); i = next++) {
      const std::filesystem::path &input = inputs[i];
      const std::filesystem::path output = folder / input.filename();
      std::vector<std::string> arguments = {"round", input.string(), "-o", output.string()};
      arguments.insert(arguments.end(), shared.begin(), shared.end());
      const std::filesystem::path out = scratch / ("hostemu-round-" + tag + std::to_string(i) + ".out");
      const std::filesystem::path err = scratch / ("hostemu-round-" + tag + std::to_string(i) + ".err");
      const ProgramEnd end = runProgram(program, arguments, out, err);
      std::string errors = readAll(err);
      if (!end.why.empty())
        errors += "hostemu: " + end.why + "\n";
      // A child that never started counts as kModuleFailed, and its output file is not read.
      const int status = end.started ? end.status : kModuleFailed;
      std::error_code code;
      std::filesystem::remove(out, code);
      std::filesystem::remove(err, code);
      progress.finished("hostemu: " + input.string() + " -> " + output.string() + (status == 0 ? "" : ": failed"),
                        end.started ? readAll(out) : std::string(), errors, status != 0);
      if (status != 0) {
        std::lock_guard<std::mutex> lock(failedMutex);
        failed.push_back(input.string());
        int seen = worst.load();
        // Raises worst to status unless a higher status is already recorded; compare_exchange_weak
        // reloads seen when it fails.
        while (status > seen && !worst.compare_exchange_weak(seen, status)) {
        }
      }
    }
  };
  // At least one worker and no more than one per input; hardware_concurrency may report 0, hence
  // max(1u, ...). With 2 inputs on 8 cores, 2 workers run.
  const size_t workers =
      std::max<size_t>(1, std::min<size_t>(inputs.size(), std::max(1u, std::thread::hardware_concurrency())));
  std::vector<std::thread> threads;
  // The calling thread is one of the workers, so only workers - 1 threads are started.
  for (size_t w = 1; w < workers; ++w)
    threads.emplace_back(work);
  work();
  for (std::thread &thread : threads)
    thread.join();
  progress.end();
  std::fprintf(stderr, "hostemu: %zu of %zu files rounded into %s\n", inputs.size() - failed.size(), inputs.size(),
               folder.string().c_str());
  if (!failed.empty()) {
    std::string list;
    for (const std::string &name : failed)
      list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "hostemu: failed: %s\n", list.c_str());
  }
  // For child statuses 0, 3 and 1 the batch returns 3; with no inputs it returns 0.
  return worst.load();
}

}  // namespace hostemu::cli
