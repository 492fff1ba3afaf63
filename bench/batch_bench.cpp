#include "big_documents.h"
#include "files/scene_file.h"
#include "process_memory.h"
#include "sections.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace bench {
namespace {

struct ChildRun {
  bool done = false;  // exited with status 0
  double wallSeconds = 0.0;
  double processorSeconds = 0.0;  // user and system
  double peakBytes = 0.0;         // the most resident memory it held
};

// Starts arguments as a process and waits for it: its exit status and what
// it cost, as the kernel counts it.
ChildRun SpawnAndWait(const std::vector<std::string> &arguments, const posix_spawn_file_actions_t *actions) {
  ChildRun run;
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&child, argv[0], actions, nullptr, argv.data(), environ) != 0)
    return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child)
    return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  run.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakBytes = double(usage.ru_maxrss) * 1024.0;
  run.done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Runs the program with its standard output thrown away and its standard
// error into errors. The kernel counts the memory of the process that starts
// a program into the program's peak, so a small process of our own starts it
// (`--measure`): what this one holds from earlier parts stays out of it.
ChildRun Run(const std::vector<std::string> &arguments, const std::filesystem::path &errors) {
  const std::filesystem::path figures = errors.string() + ".figures";
  std::vector<std::string> measured = {std::filesystem::read_symlink("/proc/self/exe").string(), "--measure",
                                       figures.string()};
  measured.insert(measured.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const ChildRun launcher = SpawnAndWait(measured, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  std::ifstream in(figures);
  int done = 0;
  if (launcher.done && in >> done >> run.wallSeconds >> run.processorSeconds >> run.peakBytes)
    run.done = done != 0;
  in.close();
  std::filesystem::remove(figures);
  return run;
}

}  // namespace

int MeasureChild(int argc, char **argv) {
  if (argc < 4)
    return 2;
  const ChildRun run = SpawnAndWait(std::vector<std::string>(argv + 3, argv + argc), nullptr);
  std::ofstream out(argv[2]);
  out.precision(17);
  out << (run.done ? 1 : 0) << ' ' << run.wallSeconds << ' ' << run.processorSeconds << ' ' << run.peakBytes << '\n';
  return out.flush() ? 0 : 1;
}

namespace {

// The floor under any reading and writing of the file: its bytes copied
// over the file at to (or to a new one) through one reused buffer and
// flushed to the disk, with no parsing or formatting. Seconds of wall time;
// negative when it failed.
double CopyWithFlush(const std::filesystem::path &from, const std::filesystem::path &to) {
  const auto start = std::chrono::steady_clock::now();
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool done = in >= 0 && out >= 0;
  std::vector<char> buffer(4 << 20);
  while (done) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      done = got == 0;
      break;
    }
    done = ::write(out, buffer.data(), static_cast<size_t>(got)) == got;
  }
  done = done && ::fsync(out) == 0;
  if (in >= 0)
    ::close(in);
  if (out >= 0)
    ::close(out);
  return done ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
}

struct Phase {
  std::string name;
  double wall = 0.0;
  double processor = 0.0;
};

// The phases of `hostemu ... --timings`, from its two lines on stderr:
// "hostemu: time: read 1.20 s, ..., total 3.00 s" and
// "hostemu: processor time: read 1.10 s, ...".
std::vector<Phase> ReadTimings(const std::filesystem::path &errors) {
  std::vector<Phase> phases;
  std::map<std::string, double> processor;
  std::ifstream in(errors);
  for (std::string line; std::getline(in, line);) {
    const bool wall = line.rfind("hostemu: time: ", 0) == 0;
    const bool cpu = line.rfind("hostemu: processor time: ", 0) == 0;
    if (!wall && !cpu)
      continue;
    std::istringstream items(line.substr(line.find(": ", 9) + 2));
    for (std::string item; std::getline(items, item, ',');) {
      std::istringstream words(item);
      Phase phase;
      std::string unit;
      if (!(words >> phase.name >> phase.wall >> unit) || phase.name == "total")
        continue;
      if (wall)
        phases.push_back(phase);
      else
        processor[phase.name] = phase.wall;
    }
  }
  for (Phase &phase : phases)
    phase.processor = processor[phase.name];
  return phases;
}

struct BatchCase {
  const char *title;
  const char *target;  // --target
  hostemu::Scene (*scene)(size_t);
  size_t size;
  // File I/O against the rounding, at the most: the scene files are read and
  // written plainly, through the JSON library and the standard library's
  // number conversions; large data is fast in binary glTF buffers instead.
  double maxFileRatio;
};

void RunBatch(Report &report, const BatchCase &batch) {
  report.section(batch.title);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwantel_bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path input = folder / "scene.json";
  const std::filesystem::path output = folder / "scene-rounded.json";
  const std::filesystem::path errors = folder / "stderr.txt";
  if (std::string problem = hostemu::writeSceneFile(input, batch.scene(batch.size)); !problem.empty()) {
    report.check("hostemu round, end to end", "no scene file", "", "", false);
    std::fprintf(stderr, "kwantel_bench: %s\n", problem.c_str());
    std::filesystem::remove_all(folder);
    return;
  }
  report.info("scene file", Megabytes(double(std::filesystem::file_size(input))));

  // The fastest of three runs: on a shared machine, fresh memory and the
  // disk cost more at some moments than at others.
  ChildRun run;
  std::vector<Phase> phases;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ChildRun next = Run({KWANTEL_BENCH_HOSTEMU, "round", input.string(), "-o", output.string(), "--module",
                               KWANTEL_BENCH_MODULE, "--scope", "all", "--target", batch.target, "--timings"},
                              errors);
    if (!next.done) {
      report.check("hostemu round, end to end", "failed", "", "exit status 0", false);
      std::filesystem::remove_all(folder);
      return;
    }
    if (attempt == 0 || next.wallSeconds < run.wallSeconds) {
      run = next;
      phases = ReadTimings(errors);
    }
  }
  report.info("hostemu round, end to end (fastest of 3): wall / processor",
              Duration(run.wallSeconds) + " / " + Duration(run.processorSeconds));
  double sum = 0.0;
  double fileTime = 0.0;
  double roundTime = 0.0;
  for (const Phase &phase : phases) {
    sum += phase.processor;
    if (phase.name == "read" || phase.name == "write")
      fileTime += phase.wall;
    if (phase.name == "round")
      roundTime = phase.wall;
  }
  for (const Phase &phase : phases) {
    char share[32];
    std::snprintf(share, sizeof share, "%.0f%% of the processor", sum > 0.0 ? 100.0 * phase.processor / sum : 0.0);
    report.info("  " + phase.name, Duration(phase.wall) + " / " + Duration(phase.processor), share);
  }
  if (phases.empty()) {
    report.info("  (the program printed no timings)", "");
  } else if (roundTime > 0.0) {
    // Reading the scene, and formatting and writing it (flushed to the disk),
    // against the press of Round that rounds it.
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1fx the rounding", fileTime / roundTime);
    char bound[32];
    std::snprintf(bound, sizeof bound, "<= %.0fx", batch.maxFileRatio);
    report.check("file I/O (read + write), wall", Duration(fileTime), ratio, bound,
                 fileTime / roundTime <= batch.maxFileRatio);
    double copyTime = -1.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const double next = CopyWithFlush(input, output);
      if (next >= 0.0 && (copyTime < 0.0 || next < copyTime))
        copyTime = next;
    }
    if (copyTime >= 0.0) {
      std::snprintf(ratio, sizeof ratio, "%.1fx the rounding", copyTime / roundTime);
      report.info("  for scale: a plain copy of the file, flushed", Duration(copyTime), ratio);
    }
  }
  std::filesystem::remove_all(folder);
}

void AppendU32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A .glb of one node whose mesh has count vertices, a little off the grid,
// as an exporter writes it: positions only, with their bounds.
bool WriteBigGlb(const std::filesystem::path &file, size_t count) {
  std::vector<float> positions(3 * count);
  for (size_t i = 0; i < count; ++i) {
    positions[3 * i] = -1.6f + 3.2f * float(i % 1000) / 999.0f;
    positions[3 * i + 1] = -0.4f + 0.8f * float(i / 1000 % 1000) / 999.0f;
    positions[3 * i + 2] = -1.0f + 2.0f * float(i / 1000000) / float(std::max<size_t>(count / 1000000, 1));
  }
  const size_t bytes = positions.size() * sizeof(float);
  std::string json = R"({"asset":{"version":"2.0","generator":"kwantel_bench"},"scene":0,"scenes":[{"nodes":[0]}],)"
                     R"("nodes":[{"name":"Big","mesh":0,"translation":[0.02,1.497,0]}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":0}]}],)"
                     R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
                     std::to_string(count) + R"(,"type":"VEC3","min":[-1.6,-0.4,-1],"max":[1.6,0.4,1]}],)" +
                     R"("bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(bytes) +
                     R"(}],"buffers":[{"byteLength":)" + std::to_string(bytes) + "}]}";
  json.append((4 - json.size() % 4) % 4, ' ');
  std::string header;
  AppendU32(header, 0x46546C67);
  AppendU32(header, 2);
  AppendU32(header, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bytes));
  AppendU32(header, static_cast<uint32_t>(json.size()));
  AppendU32(header, 0x4E4F534A);
  std::string bin;
  AppendU32(bin, static_cast<uint32_t>(bytes));
  AppendU32(bin, 0x004E4942);
  std::ofstream out(file, std::ios::binary);
  out << header << json << bin;
  out.write(reinterpret_cast<const char *>(positions.data()), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(out);
}

// A .gltf of count nodes in a chain of small families, each off the grid.
bool WriteManyNodesGltf(const std::filesystem::path &file, size_t count) {
  std::string json = R"({"asset":{"version":"2.0","generator":"kwantel_bench"},"scene":0,"scenes":[{"nodes":[)";
  for (size_t i = 0; i < count; i += 10)
    json += (i > 0 ? "," : "") + std::to_string(i);
  json += R"(]}],"nodes":[)";
  for (size_t i = 0; i < count; ++i) {
    json += i == 0 ? "{" : ",{";
    json += R"("name":"node)" + std::to_string(i) + R"(","translation":[)" + std::to_string(i % 97) + ".0" +
            std::to_string(i % 7 + 1) +
            R"(,1.497,-0.004],"rotation":[0.0024,-0.001,-0.3819,0.9242],"scale":[1.02,1,0.98])";
    if (i % 10 == 0) {
      json += R"(,"children":[)";
      for (size_t c = i + 1; c < i + 10 && c < count; ++c) {
        if (c > i + 1)
          json += ',';
        json += std::to_string(c);
      }
      json += "]";
    }
    json += "}";
  }
  json += "]}";
  std::ofstream out(file, std::ios::binary);
  out << json;
  return static_cast<bool>(out);
}

}  // namespace

// hostemu round on a glTF file: its file I/O against a plain copy, the whole
// run against the same, and its peak memory against what it must hold.
void GltfBatchBench(Report &report) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwantel_bench-gltf-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path errors = folder / "stderr.txt";

  report.section("Batch: hostemu round on a .glb of one mesh of 10,000,000 vertices, --scope all --target size");
  const std::filesystem::path input = folder / "big.glb";
  const std::filesystem::path output = folder / "big-rounded.glb";
  if (!WriteBigGlb(input, kSizePassPoints)) {
    report.check("hostemu round, end to end", "no .glb written", "", "", false);
  } else {
    const double fileBytes = double(std::filesystem::file_size(input));
    report.info(".glb file", Megabytes(fileBytes));
    // Each figure the fastest of five: on a shared machine, fresh memory and
    // the disk cost more at some moments than at others. A run and a copy
    // take turns, so that both meet the same moments, and each replaces the
    // other's output, as a user's repeated run replaces its last: the system
    // releases the cached pages of the file replaced, in both.
    CopyWithFlush(input, output);
    ChildRun run;
    std::vector<Phase> phases;
    double fileTime = -1.0;
    double copyTime = -1.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const ChildRun next = Run({KWANTEL_BENCH_HOSTEMU, "round", input.string(), "-o", output.string(), "--module",
                                 KWANTEL_BENCH_MODULE, "--scope", "all", "--target", "size", "--timings"},
                                errors);
      if (!next.done) {
        report.check("hostemu round, end to end", "failed", "", "exit status 0", false);
        std::filesystem::remove_all(folder);
        return;
      }
      const std::vector<Phase> nextPhases = ReadTimings(errors);
      double nextFileTime = 0.0;
      for (const Phase &phase : nextPhases) {
        if (phase.name == "read" || phase.name == "write")
          nextFileTime += phase.wall;
      }
      if (fileTime < 0.0 || nextFileTime < fileTime)
        fileTime = nextFileTime;
      if (attempt == 0 || next.wallSeconds < run.wallSeconds) {
        run = next;
        phases = nextPhases;
      }
      const double copy = CopyWithFlush(input, output);
      if (copy >= 0.0 && (copyTime < 0.0 || copy < copyTime))
        copyTime = copy;
    }
    report.info("hostemu round, fastest of 5: wall / processor",
                Duration(run.wallSeconds) + " / " + Duration(run.processorSeconds));
    for (const Phase &phase : phases)
      report.info("  " + phase.name, Duration(phase.wall) + " / " + Duration(phase.processor));
    report.info("a plain copy of the file, flushed (fastest of 5)", Duration(copyTime));
    if (copyTime > 0.0) {
      report.check("file I/O (read + write), wall, fastest of 5", Duration(fileTime), Times(fileTime / copyTime),
                   "<= 2x the copy", fileTime <= 2.0 * copyTime);
      report.check("hostemu round, end to end, wall", Duration(run.wallSeconds), Times(run.wallSeconds / copyTime),
                   "<= 3x the copy", run.wallSeconds <= 3.0 * copyTime);
    }
    // The file, the points as doubles and the undo copy of them, on top of
    // what the program holds whatever the file (its code, libraries and
    // module): its peak on a .glb of a thousand vertices.
    const std::filesystem::path small = folder / "small.glb";
    const ChildRun smallRun =
        WriteBigGlb(small, 1000)
            ? Run({KWANTEL_BENCH_HOSTEMU, "round", small.string(), "-o", (folder / "small-rounded.glb").string(),
                   "--module", KWANTEL_BENCH_MODULE, "--scope", "all", "--target", "size"},
                  errors)
            : ChildRun{};
    if (!smallRun.done) {
      report.check("peak resident memory", Megabytes(run.peakBytes), "", "a round of a small .glb to compare", false);
    } else {
      const double data = fileBytes + 2.0 * 24.0 * double(kSizePassPoints);
      const double allowed = data + smallRun.peakBytes;
      report.info("the file, the points as doubles and their undo copy", Megabytes(data));
      report.info("the program alone: peak on a .glb of 1,000 vertices", Megabytes(smallRun.peakBytes));
      report.check("peak resident memory", Megabytes(run.peakBytes), Times(run.peakBytes / allowed),
                   "<= the two above (" + Megabytes(allowed) + ")", run.peakBytes <= allowed);
    }
  }

  report.section("Batch: hostemu round on a .gltf of 100,000 nodes, --scope all --target scale");
  const std::filesystem::path nodes = folder / "nodes.gltf";
  if (!WriteManyNodesGltf(nodes, 100000)) {
    report.check("hostemu round, end to end", "no .gltf written", "", "", false);
  } else {
    report.info(".gltf file", Megabytes(double(std::filesystem::file_size(nodes))));
    ChildRun run;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const ChildRun next =
          Run({KWANTEL_BENCH_HOSTEMU, "round", nodes.string(), "-o", (folder / "nodes-out.gltf").string(), "--module",
               KWANTEL_BENCH_MODULE, "--scope", "all", "--target", "scale"},
              errors);
      if (!next.done) {
        report.check("hostemu round, end to end", "failed", "", "exit status 0", false);
        break;
      }
      if (attempt == 0 || next.wallSeconds < run.wallSeconds)
        run = next;
    }
    if (run.done) {
      report.check("hostemu round, end to end, wall (fastest of 3)", Duration(run.wallSeconds), "",
                   "<= 5 s (a few seconds)", run.wallSeconds <= 5.0);
    }
  }
  std::filesystem::remove_all(folder);
}

void BatchBench(Report &report) {
  const BatchCase cases[] = {
      {"Batch: hostemu round on a scene file of 1,000,000 null objects, --scope all --target scale", "scale",
       NullObjectsScene, kManyObjects, 20.0},
      {"Batch: hostemu round on a scene file of one object of 10,000,000 points, --scope all --target size", "size",
       PointObjectScene, kSizePassPoints, 35.0},
  };
  for (const BatchCase &batch : cases)
    RunBatch(report, batch);
}

// The fastest of three runs of arguments; not done when one failed.
ChildRun Fastest(const std::vector<std::string> &arguments, const std::filesystem::path &errors) {
  ChildRun fastest;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ChildRun next = Run(arguments, errors);
    if (!next.done)
      return next;
    if (attempt == 0 || next.wallSeconds < fastest.wallSeconds)
      fastest = next;
  }
  return fastest;
}

void OutputBench(Report &report) {
  constexpr size_t kObjects = 100'000;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kwantel_bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path errors = folder / "stderr.txt";
  const std::filesystem::path flat = folder / "flat.json";
  const std::filesystem::path chain = folder / "chain.json";
  const std::filesystem::path out = folder / "out.json";
  if (!hostemu::writeSceneFile(flat, NullObjectsScene(kObjects, Shape::flat)).empty() ||
      !hostemu::writeSceneFile(chain, NullObjectsScene(kObjects, Shape::chain)).empty()) {
    report.check("scene files", "not written", "", "", false);
    std::filesystem::remove_all(folder);
    return;
  }

  // A row names its object by its last levels, whatever the depth: the table
  // of a chain costs what the table of as many objects side by side costs.
  report.section("hostemu round --table on 100,000 null objects: a chain 100,000 deep against a flat list");
  auto table = [&](const std::filesystem::path &scene) {
    return Fastest({KWANTEL_BENCH_HOSTEMU, "round", scene.string(), "-o", out.string(), "--module",
                    KWANTEL_BENCH_MODULE, "--scope", "all", "--table"},
                   errors);
  };
  const ChildRun flatTable = table(flat);
  const ChildRun chainTable = table(chain);
  if (!flatTable.done || !chainTable.done) {
    report.check("hostemu round --table", "failed", "", "exit status 0", false);
  } else {
    report.info("flat, end to end (fastest of 3)", Duration(flatTable.wallSeconds));
    const double ratio = chainTable.wallSeconds / flatTable.wallSeconds;
    report.check("chain, end to end (fastest of 3)", Duration(chainTable.wallSeconds), Times(ratio),
                 "<= 2x the flat list", ratio <= 2.0);
  }

  // The journal goes to its file as it is made: a run that journals every
  // service call holds no more than one that does not.
  report.section("hostemu run --journal on 100,000 null objects, every object rounded");
  auto run = [&](bool journal) {
    std::vector<std::string> arguments = {
        KWANTEL_BENCH_HOSTEMU,           "run", "--scene", flat.string(), "--module", KWANTEL_BENCH_MODULE, "--do",
        "invoke; set 1003 2; press 1001"};
    if (journal)
      arguments.insert(arguments.end(), {"--journal", (folder / "journal.jsonl").string()});
    return Fastest(arguments, errors);
  };
  const ChildRun plain = run(false);
  const ChildRun journaled = run(true);
  if (!plain.done || !journaled.done) {
    report.check("hostemu run --journal", "failed", "", "exit status 0", false);
  } else {
    std::error_code error;
    report.info("journal file", Megabytes(double(std::filesystem::file_size(folder / "journal.jsonl", error))));
    report.info("peak resident memory without the journal", Megabytes(plain.peakBytes));
    const double ratio = journaled.peakBytes / plain.peakBytes;
    report.check("peak resident memory with the journal", Megabytes(journaled.peakBytes), Times(ratio),
                 "<= 1.2x without", ratio <= 1.2);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace bench
