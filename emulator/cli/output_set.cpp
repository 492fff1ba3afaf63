/*
 * Keeps at most one output for each of scene, console and journal: a checked target plus the file
 * object that writes it. add and checkShared run before any work. begin opens an output early for
 * content made during the run. finish opens the rest, hands them to the producer, runs the
 * self-writing outputs and commits every file under deferred interruptions. A failure at any stage
 * discards every output, and so does the destructor.
 */
#include "cli/output_set.h"

#include "files/scene_formats.h"

#include <cstdio>
#include <vector>

namespace hostemu::cli {

// begun marks an output already opened by begin or finish, so it is neither opened nor produced
// twice; writeItself, when set on a file target, takes the place of both the producer and the
// commit.
struct OutputSet::Output {
  OutputTarget target;
  OutputFile file;
  bool begun = false;
  std::function<std::string()> writeItself;
};

namespace {

// What a failed write tells besides its cause.
constexpr const char *kNothingChanged = "; no file was changed";

// Returns the opening problem, empty when the target is open; a descriptor is labelled by its
// standard name for 1 and 2, else by its path.
std::string opened(OutputFile &file, const OutputTarget &target) {
  switch (target.kind) {
    case OutputKind::file:
      return file.replace(target.named);
    case OutputKind::stream:
      return file.stream(target.path);
    case OutputKind::descriptor:
      // What went to the descriptor through the C library goes first.
      std::fflush(target.descriptor == 2 ? stderr : stdout);
      file.descriptor(target.descriptor, target.descriptor == 1   ? "standard output"
                                         : target.descriptor == 2 ? "standard error"
                                                                  : target.path.string());
      return {};
  }
  return {};
}

}  // namespace

OutputSet::OutputSet() = default;

OutputSet::~OutputSet() {
  discard();
}

std::optional<Failure> OutputSet::add(OutputRole role, std::string_view option, const std::filesystem::path &named) {
  OutputCheck check = checkOutput(option, named, role == OutputRole::scene ? OutputUse::anything : OutputUse::noDash);
  if (!check.target)
    return Failure{kBadInput, check.problem};
  // Scene formats that isGltfFormat accepts must go to a file target; any other format may go to a
  // stream or descriptor.
  if (role == OutputRole::scene && check.target->kind != OutputKind::file && isGltfFormat(sceneFormatOf(named))) {
    return Failure{kBadInput, check.target->label() +
                                  ": a glTF file is written as a file (with its buffers beside a .gltf), not to a "
                                  "stream; give the path of a file"};
  }
  auto output = std::make_unique<Output>();
  output->target = std::move(*check.target);
  // A second add for the same role replaces the earlier output.
  outputs_[index(role)] = std::move(output);
  return std::nullopt;
}

std::optional<Failure> OutputSet::checkShared(const std::filesystem::path *preferences) const {
  std::vector<OutputTarget> targets;
  for (const auto &output : outputs_) {
    if (output)
      targets.push_back(output->target);
  }
  if (preferences != nullptr) {
    // The preference file is checked as file-only and then takes part in the clash check alongside
    // the outputs.
    OutputCheck check = checkOutput("--prefs", *preferences, OutputUse::fileOnly);
    if (!check.target)
      return Failure{kBadInput, check.problem};
    targets.push_back(std::move(*check.target));
  }
  if (std::string shared = findSharedTarget(targets); !shared.empty())
    return Failure{kBadInput, shared};
  return std::nullopt;
}

bool OutputSet::usesStandardOutput() const {
  for (const auto &output : outputs_) {
    if (output && output->target.kind == OutputKind::descriptor && output->target.descriptor == 1)
      return true;
  }
  return false;
}

const OutputTarget *OutputSet::target(OutputRole role) const {
  const Output *output = outputs_[index(role)].get();
  return output != nullptr ? &output->target : nullptr;
}

void OutputSet::writeItself(OutputRole role, std::function<std::string()> write) {
  if (Output *output = outputs_[index(role)].get())
    output->writeItself = std::move(write);
}

std::optional<Failure> OutputSet::begin(OutputRole role) {
  Output *output = outputs_[index(role)].get();
  if (output == nullptr || output->begun)
    return std::nullopt;
  // begun is set before opening, so finish never opens or produces this output again, even when
  // the open failed.
  output->begun = true;
  if (std::string problem = opened(output->file, output->target); !problem.empty())
    return Failure{kBadInput, problem + kNothingChanged};
  return std::nullopt;
}

ContentWriter OutputSet::writer(OutputRole role) {
  Output *output = outputs_[index(role)].get();
  // A role with no output gets a writer that accepts nothing.
  if (output == nullptr)
    return [](std::string_view) { return false; };
  return output->file.writer();
}

std::optional<Failure> OutputSet::finish(const std::function<void(OutputRole, const ContentWriter &)> &produce) {
  // Every failure before commit discards all outputs, so the temporaries of files already finished
  // are removed as well.
  auto failed = [this](const std::string &problem) {
    discard();
    return Failure{kBadInput, problem + kNothingChanged};
  };
  // Files first, each complete and on the disk beside its target, the
  // largest, the scene, first; streams next: they cannot be taken back, and
  // no file is changed yet should one fail.
  for (const bool streams : {false, true}) {
    for (OutputRole role : {OutputRole::scene, OutputRole::console, OutputRole::journal}) {
      Output *output = outputs_[index(role)].get();
      // The file pass skips streams and files that write themselves; the stream pass skips files.
      if (output == nullptr || (output->target.kind != OutputKind::file) != streams ||
          (!streams && output->writeItself))
        continue;
      // An output begun earlier, such as the journal, already holds its content and is only
      // finished here.
      if (!output->begun) {
        output->begun = true;
        if (std::string problem = opened(output->file, output->target); !problem.empty())
          return failed(problem);
        produce(role, output->file.writer());
      }
      if (std::string problem = output->file.finish(); !problem.empty())
        return failed(problem);
    }
  }
  // An output that writes itself, through its own replacements.
  for (auto &output : outputs_) {
    if (output == nullptr || !output->writeItself)
      continue;
    if (std::string problem = output->writeItself(); !problem.empty())
      return failed(problem);
  }
  // Then every file into its place at once.
  InterruptionsDeferred deferred;
  for (auto &output : outputs_) {
    if (output == nullptr || output->target.kind != OutputKind::file || output->writeItself)
      continue;
    // A commit failure drops the remaining outputs but leaves off kNothingChanged, since outputs
    // committed earlier in this loop are already in place.
    if (std::string problem = output->file.commit(); !problem.empty()) {
      discard();
      return Failure{kBadInput, problem};
    }
  }
  return std::nullopt;
}

void OutputSet::discard() {
  for (auto &output : outputs_) {
    if (output)
      output->file.discard();
  }
}

}  // namespace hostemu::cli
