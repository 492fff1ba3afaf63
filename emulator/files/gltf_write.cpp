// Writing a glTF scene: the input's JSON text with only the changed values
// spliced in (gltf_text.h), the buffers with the changed positions, and for
// a .gltf every buffer that is not a data: URI written beside it under the
// output's name. Images named by a relative URI stay reachable from the
// output: copied to the same relative place beside it, or, where that
// place is outside the output's folder or holds another file, the URI is
// rewritten to reach the original. Nothing of the input is ever written.
#include "files/file_replace.h"
#include "files/gltf_scene.h"
#include "files/json_strings.h"
#include "files/whole_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <system_error>

namespace hostemu {
namespace {

using Json = nlohmann::ordered_json;

std::string numbers(const double *values, size_t count) {
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      text += ',';
    appendJsonNumber(text, values[i]);
  }
  return text + "]";
}

std::string member(const char *key, const std::string &value) {
  std::string text;
  appendEscapedJsonString(text, key);
  return text + ":" + value;
}

// Inserts members after the object's last one.
void insertMembers(GltfTextEdits &edits, const ObjectText &object, const std::string &members) {
  if (object.members.empty())
    edits.insert(object.open + 1, members);
  else
    edits.insert(object.members.back().value.to, std::string(1, ',').append(members));
}

void removeMember(GltfTextEdits &edits, const ObjectText &object, const std::string &key) {
  for (size_t i = 0; i < object.members.size(); ++i) {
    const MemberText &m = object.members[i];
    if (m.key != key)
      continue;
    if (i > 0)
      edits.replace(TextRange{object.members[i - 1].value.to, m.value.to}, {});
    else if (object.members.size() > 1)
      edits.replace(TextRange{m.keyFrom, object.members[1].keyFrom}, {});
    else
      edits.replace(TextRange{m.keyFrom, m.value.to}, {});
    return;
  }
}

// The elements of an array value that changed, each with its new text;
// the whole member when the file has none of that shape.
template <typename Number>
bool editNumbers(GltfTextEdits &edits, const ObjectText &object, std::string &inserted, const char *key,
                 const Json &old, const Number *values, size_t count, const std::function<bool(double, Number)> &same) {
  const MemberText *m = object.member(key);
  if (m != nullptr && m->elements.size() == count && old.is_array() && old.size() == count) {
    for (size_t i = 0; i < count; ++i) {
      if (old[i].is_number() && same(old[i].get<double>(), values[i]))
        continue;
      std::string text;
      if (!appendJsonNumber(text, values[i]))
        return false;
      edits.replace(m->elements[i], text);
    }
    return true;
  }
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      text += ',';
    if (!appendJsonNumber(text, values[i]))
      return false;
  }
  text += "]";
  if (m != nullptr) {
    edits.replace(m->value, text);
  } else {
    if (!inserted.empty())
      inserted += ',';
    inserted += member(key, text);
  }
  return true;
}

bool sameDouble(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// A bound keeps its text when its value is the same: 0 and -0 bound the
// same points.
bool sameBound(double a, float b) {
  return static_cast<float>(a) == b;
}

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
  std::error_code code;
  return std::filesystem::equivalent(a, b, code) && !code;
}

std::string lowerExtension(const std::filesystem::path &file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

void appendU32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>(value >> (8 * i) & 0xFF);
}

constexpr size_t kNoBuffer = static_cast<size_t>(-1);

struct FileToWrite {
  std::filesystem::path target;
  size_t buffer = kNoBuffer;  // the content, when it is a buffer: size bytes of it
  size_t size = 0;
  std::string text;
};

}  // namespace

std::string GltfScene::write(const std::filesystem::path &target, const Scene &scene) const {
  const bool toGlb = lowerExtension(target) == ".glb";
  if (scene.objects.size() != objects_.size())
    return "the scene no longer has the glTF file's objects; nothing written";
  const Json &document = file_.document;
  GltfTextEdits edits;

  // Nodes.
  for (size_t k = 0; k < objects_.size(); ++k) {
    const GltfObject &object = objects_[k];
    const SceneObject &values = scene.objects[k];
    const NodeChange c = change(object, values.position, values.rotation, values.scale);
    if (!c.any())
      continue;
    if (object.node >= file_.text.nodes.size())
      return "the glTF text of " + std::string("nodes[") + std::to_string(object.node) + "] was not found";
    const ObjectText &text = file_.text.nodes[object.node];
    const Json &node = document["nodes"][object.node];
    const HostVector &t = c.translation ? values.position : object.translation;
    const HostVector &s = c.scale ? values.scale : object.scale;
    const double translation[3] = {t.x, t.y, t.z};
    const double scale[3] = {s.x, s.y, s.z};
    for (double v : {t.x, t.y, t.z, s.x, s.y, s.z}) {
      if (!std::isfinite(v))
        return "node " + values.name + ": a value is not a finite number; glTF cannot hold it";
    }
    if (object.matrix) {
      // A matrix that changed becomes translation, rotation and scale, in its place.
      const MemberText *matrix = text.member("matrix");
      if (matrix == nullptr)
        continue;
      edits.replace(TextRange{matrix->keyFrom, matrix->value.to},
                    member("translation", numbers(translation, 3)) + "," +
                        member("rotation", numbers(c.quaternion.data(), 4)) + "," + member("scale", numbers(scale, 3)));
      continue;
    }
    std::string inserted;
    const Json none;
    auto old = [&](const char *key) -> const Json & { return node.contains(key) ? node[key] : none; };
    bool written = true;
    if (c.translation)
      written &=
          editNumbers<double>(edits, text, inserted, "translation", old("translation"), translation, 3, sameDouble);
    if (c.rotation)
      written &=
          editNumbers<double>(edits, text, inserted, "rotation", old("rotation"), c.quaternion.data(), 4, sameDouble);
    if (c.scale)
      written &= editNumbers<double>(edits, text, inserted, "scale", old("scale"), scale, 3, sameDouble);
    if (!written)
      return "node " + values.name + ": a value is not a finite number; glTF cannot hold it";
    if (!inserted.empty())
      insertMembers(edits, text, inserted);
  }

  // Points, with the bounds of the accessors whose points changed. The
  // points go into the buffers' bytes as those are written: the buffers
  // stay as read, for the next writing (the page downloads the scene as
  // often as asked) and for undo, which reads points from them again.
  std::vector<PendingPositions> pending;
  std::map<size_t, PositionBounds> bounds;
  std::vector<char> changedBuffers(file_.buffers.size(), 0);
  for (size_t k = 0; k < objects_.size(); ++k) {
    const GltfObject &object = objects_[k];
    const std::vector<HostVector> &points = scene.objects[k].points;
    if (!object.locked.empty() || object.pointCount == 0 || points.size() != object.pointCount)
      continue;
    // Two primitives may read one array of points: which of their accessors
    // change is settled before either is written, or the second would find
    // its points written already and keep bounds that no longer hold.
    std::vector<char> changes(object.points.size(), 0);
    size_t at = 0;
    for (size_t r = 0; r < object.points.size(); ++r) {
      changes[r] = positionsChange(file_, object.points[r], points.data() + at);
      at += object.points[r].count;
    }
    at = 0;
    for (size_t r = 0; r < object.points.size(); ++r) {
      const PositionRun &run = object.points[r];
      at += run.count;
      if (!changes[r])
        continue;
      changedBuffers[run.buffer] = 1;
      bounds[run.accessor] = narrowedBounds(points.data() + at - run.count, run.count);
      pending.push_back(PendingPositions{run, points.data() + at - run.count});
    }
  }
  for (const auto &[index, runBounds] : bounds) {
    if (index >= file_.text.accessors.size())
      continue;
    const ObjectText &text = file_.text.accessors[index];
    const Json &accessor = document["accessors"][index];
    std::string inserted;
    const Json none;
    bool written = editNumbers<float>(edits, text, inserted, "min", accessor.contains("min") ? accessor["min"] : none,
                                      runBounds.low, 3, sameBound) &&
                   editNumbers<float>(edits, text, inserted, "max", accessor.contains("max") ? accessor["max"] : none,
                                      runBounds.high, 3, sameBound);
    if (!written)
      return "accessors[" + std::to_string(index) + "]: a position is not a finite number";
    if (!inserted.empty())
      insertMembers(edits, text, inserted);
  }

  // Buffers.
  const std::filesystem::path folder = target.parent_path();
  const std::string stem = target.stem().string();
  std::vector<FileToWrite> beside;
  const GltfBuffer *binChunk = nullptr;
  std::vector<size_t> toFiles;
  for (size_t i = 0; i < file_.buffers.size(); ++i) {
    const GltfBuffer &buffer = file_.buffers[i];
    if (toGlb && i == 0 &&
        (buffer.source == GltfBufferSource::binChunk || (!file_.binary && buffer.source != GltfBufferSource::none)))
      binChunk = &buffer;
    else if (buffer.source == GltfBufferSource::file || buffer.source == GltfBufferSource::binChunk)
      toFiles.push_back(i);
  }
  if (binChunk != nullptr && !binChunk->uri.empty() && 0 < file_.text.buffers.size())
    removeMember(edits, file_.text.buffers[0], "uri");
  for (size_t i : toFiles) {
    const GltfBuffer &buffer = file_.buffers[i];
    const std::string name = stem + (toFiles.size() > 1 ? "_" + std::to_string(i) : "") + ".bin";
    std::string uri;
    appendEscapedJsonString(uri, uriOfRelativePath(std::filesystem::u8path(name)));
    if (i >= file_.text.buffers.size())
      return "the glTF text of buffers[" + std::to_string(i) + "] was not found";
    const ObjectText &text = file_.text.buffers[i];
    if (const MemberText *m = text.member("uri"))
      edits.replace(m->value, uri);
    else
      insertMembers(edits, text, member("uri", uri));
    FileToWrite out;
    out.target = folder / std::filesystem::u8path(name);
    out.buffer = i;
    out.size = buffer.source == GltfBufferSource::binChunk ? buffer.byteLength : buffer.size;
    beside.push_back(std::move(out));
  }
  for (size_t i = 0; i < file_.buffers.size(); ++i) {
    const GltfBuffer &buffer = file_.buffers[i];
    if (buffer.source != GltfBufferSource::dataUri || !changedBuffers[i] || &buffer == binChunk)
      continue;
    std::string bytes;
    writeBuffer(file_, i, buffer.size, pending, [&bytes](std::string_view piece) {
      bytes.append(piece);
      return true;
    });
    std::string uri;
    appendEscapedJsonString(uri, encodeDataUri(dataUriMediaType(buffer.uri), bytes.data(), bytes.size()));
    if (const MemberText *m = file_.text.buffers[i].member("uri"))
      edits.replace(m->value, uri);
  }

  // Images beside the input stay reachable from the output.
  std::vector<std::filesystem::path> inputs = {file_.path};
  for (const GltfBuffer &buffer : file_.buffers) {
    if (buffer.source == GltfBufferSource::file)
      inputs.push_back(buffer.file);
  }
  const std::filesystem::path inputFolder = file_.path.parent_path();
  const bool sameFolder = sameFile(inputFolder.empty() ? "." : inputFolder, folder.empty() ? "." : folder);
  if (auto images = document.find("images"); images != document.end() && images->is_array()) {
    for (size_t i = 0; i < images->size() && i < file_.text.images.size(); ++i) {
      const Json &image = (*images)[i];
      if (!image.is_object() || !image.contains("uri") || !image["uri"].is_string())
        continue;
      const std::filesystem::path relative = pathOfRelativeUri(image["uri"].get<std::string>());
      if (relative.empty())
        continue;
      const std::filesystem::path source = inputFolder / relative;
      inputs.push_back(source);
      if (sameFolder)
        continue;
      const std::filesystem::path normal = relative.lexically_normal();
      const bool inside = !normal.empty() && *normal.begin() != "..";
      const std::filesystem::path copy = folder / normal;
      std::string content;
      std::error_code code;
      if (inside && readWholeFile(source, content) == WholeRead::done) {
        std::string existing;
        if (!std::filesystem::exists(copy, code)) {
          FileToWrite out;
          out.target = copy;
          out.text = std::move(content);
          beside.push_back(std::move(out));
          continue;
        }
        if (readWholeFile(copy, existing) == WholeRead::done && existing == content)
          continue;
      }
      // An image that is not there cannot be reached from anywhere: its URI
      // stays as written, for the image to be put beside the output.
      if (!std::filesystem::exists(source, code))
        continue;
      // Outside the output's folder, or another file in its place: the URI
      // names the original.
      std::filesystem::path reach =
          std::filesystem::relative(std::filesystem::absolute(source, code),
                                    std::filesystem::absolute(folder.empty() ? "." : folder, code), code);
      if (reach.empty() || code)
        continue;
      std::string uri;
      appendEscapedJsonString(uri, uriOfRelativePath(reach));
      if (const MemberText *m = file_.text.images[i].member("uri"))
        edits.replace(m->value, uri);
    }
  }

  // The input is never written: no output may be one of its files.
  std::vector<const std::filesystem::path *> outputs = {&target};
  for (const FileToWrite &out : beside)
    outputs.push_back(&out.target);
  for (const std::filesystem::path *out : outputs) {
    for (const std::filesystem::path &in : inputs) {
      if (sameFile(*out, in)) {
        return "cannot write " + out->string() + ": it is a file of the input " + file_.path.string() +
               ", which is never changed; write to another name or folder";
      }
    }
  }

  for (const FileToWrite &out : beside) {
    std::error_code code;
    if (out.target.has_parent_path())
      std::filesystem::create_directories(out.target.parent_path(), code);
    std::string problem =
        out.buffer != kNoBuffer
            ? replaceFile(out.target,
                          [&](const ContentWriter &write) { writeBuffer(file_, out.buffer, out.size, pending, write); })
            : replaceFile(out.target, out.text);
    if (!problem.empty())
      return problem;
  }

  const std::string_view json = file_.json;
  if (!toGlb) {
    return replaceFile(target, [&](const ContentWriter &write) { edits.apply(json, write); });
  }
  const size_t jsonSize = edits.sizeAfter(json.size());
  const size_t jsonPadded = (jsonSize + 3) & ~size_t{3};
  const size_t binSize = binChunk != nullptr ? binChunk->byteLength : 0;
  const size_t binPadded = (binSize + 3) & ~size_t{3};
  size_t total = 12 + 8 + jsonPadded + (binChunk != nullptr ? 8 + binPadded : 0);
  for (const GlbChunk &chunk : file_.otherChunks)
    total += 8 + ((chunk.size + 3) & ~size_t{3});
  if (total > std::numeric_limits<uint32_t>::max())
    return "cannot write " + target.string() + ": a .glb holds at most 4 GB; write a .gltf instead";
  return replaceFile(target, [&](const ContentWriter &write) {
    std::string header;
    appendU32(header, kGlbMagic);
    appendU32(header, 2);
    appendU32(header, static_cast<uint32_t>(total));
    appendU32(header, static_cast<uint32_t>(jsonPadded));
    appendU32(header, kGlbJsonChunk);
    if (!write(header) || !edits.apply(json, write) || !write(std::string(jsonPadded - jsonSize, ' ')))
      return;
    // A chunk's head, its size bytes as body() writes them, and its padding.
    auto chunk = [&](uint32_t type, size_t size, const std::function<bool()> &body) {
      std::string head;
      appendU32(head, static_cast<uint32_t>((size + 3) & ~size_t{3}));
      appendU32(head, type);
      return write(head) && body() && write(std::string(((size + 3) & ~size_t{3}) - size, '\0'));
    };
    if (binChunk != nullptr &&
        !chunk(kGlbBinChunk, binSize, [&] { return writeBuffer(file_, 0, binSize, pending, write); }))
      return;
    for (const GlbChunk &other : file_.otherChunks) {
      if (!chunk(other.type, other.size,
                 [&] { return write(std::string_view(file_.bytes.get() + other.from, other.size)); }))
        return;
    }
  });
}

}  // namespace hostemu
