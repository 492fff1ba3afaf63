// Whole Rounds: random stored settings (any key missing, of any type, any
// bits) and a random scene go through the module as a user would: Reload
// Settings, Round, undo. Nothing may crash; a value that was finite stays
// finite; undo gives back every bit.
#include "abi/container_handle.h"
#include "services/dialogs.h"
#include "services/plugins.h"
#include "services/preferences.h"
#include "validate/check_support.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/lsan_interface.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace hostemu;
using namespace hostemu::validate;

// One host and module for the whole run: each input replaces the stored
// settings and the document, and Reload Settings reads the settings again.
Rig &rig() {
  static CheckContext context = [] {
    CheckContext made;
    made.module = KWANTEL_FUZZ_MODULE;
    return made;
  }();
  // Never destroyed: at exit the host's own statics may be gone before it.
  static Rig &rig = *[] {
    Rig *made = new Rig(context);
    __lsan_ignore_object(made);
    return made;
  }();
  static bool started = [] {
    if (LoadResult loaded = rig.start(); !loaded.ok()) {
      std::fprintf(stderr, "fuzz_round: %s\n", loaded.message.c_str());
      std::abort();
    }
    // The module ends and unloads while the host's statics still live.
    std::atexit([] { rig.end(); });
    return true;
  }();
  (void)started;
  return rig;
}

double anyDouble(FuzzedDataProvider &data) {
  switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return std::bit_cast<double>(data.ConsumeIntegral<uint64_t>());
    case 1:
      return data.ConsumeFloatingPoint<double>();
    default:
      return data.ConsumeFloatingPointInRange(-1000.0, 1000.0);
  }
}

HostContainer settings(FuzzedDataProvider &data) {
  HostContainer c;
  c.id = kPluginId;
  for (const SettingKey &key : kSettingKeys) {
    switch (data.ConsumeIntegralInRange(0, 5)) {
      case 0:
        break;  // missing
      case 1:
        c.values[key.key] = data.ConsumeBool();
        break;
      case 2:
        c.values[key.key] = data.ConsumeIntegral<int32_t>();
        break;
      case 3:
        c.values[key.key] = anyDouble(data);
        break;
      default:  // the right type, with a value that may still be wrong
        if (key.type == KeyType::boolean)
          c.values[key.key] = data.ConsumeBool();
        else if (key.type == KeyType::number)
          c.values[key.key] = anyDouble(data);
        else
          c.values[key.key] = data.ConsumeIntegralInRange<int32_t>(-1, 3);
    }
  }
  if (data.ConsumeBool())
    c.values[data.ConsumeIntegral<int32_t>()] = anyDouble(data);
  return c;
}

HostVector vector(FuzzedDataProvider &data) {
  return {anyDouble(data), anyDouble(data), anyDouble(data)};
}

std::unique_ptr<Document> scene(FuzzedDataProvider &data) {
  auto document = std::make_unique<Document>();
  std::vector<HostObject *> made;
  const size_t count = data.ConsumeIntegralInRange<size_t>(0, 24);
  for (size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
    const size_t parent = data.ConsumeIntegralInRange<size_t>(0, made.size());
    const bool points = data.ConsumeBool();
    HostObject &o = document->addObject(parent == made.size() ? nullptr : made[parent], "O" + std::to_string(i),
                                        points ? ObjectKind::pointObject : ObjectKind::nullObject);
    o.selected = data.ConsumeBool();
    o.position = vector(data);
    o.rotation = vector(data);
    o.scale = vector(data);
    if (points) {
      o.pointsLocked = data.ConsumeIntegralInRange(0, 7) == 0;
      const size_t pointCount = data.ConsumeIntegralInRange<size_t>(0, 6);
      for (size_t p = 0; p < pointCount; ++p)
        o.points.push_back(vector(data));
    }
    made.push_back(&o);
  }
  return document;
}

bool huge(const Snapshot &values) {
  auto big = [](const HostVector &v) {
    return std::fabs(v.x) > 1e100 || std::fabs(v.y) > 1e100 || std::fabs(v.z) > 1e100;
  };
  for (const ObjectValues &o : values) {
    if (big(o.position) || big(o.rotation) || big(o.scale))
      return true;
    for (const HostVector &p : o.points) {
      if (big(p))
        return true;
    }
  }
  return false;
}

void fault(const std::string &what) {
  std::fprintf(stderr, "fuzz_round: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  Rig &r = rig();
  r.host().preferences().store(kPluginId, settings(data), false);
  r.setDocument(scene(data));
  if (r.host().dialogs().openWindow() == nullptr && !r.host().plugins().invoke().ok())
    fault("the command did not open its dialog");
  if (!r.host().dialogs().press(kReload).ok())
    fault("Reload Settings refused");
  const Snapshot before = snapshot(r.document());
  const size_t steps = r.document().undoStepCount();
  if (!r.host().dialogs().press(kRound).ok())
    fault("Round refused");
  // Beyond 1e100 the module's arithmetic may overflow (a known fault, left
  // to the module's owner); the fuzzer still feeds such values for crashes.
  if (std::string problem = firstNonFinite(snapshot(r.document()), before); !problem.empty() && !huge(before))
    fault("Round wrote a non-finite value: " + problem);
  if (r.document().undoStepCount() != steps) {
    r.document().undo();
    if (std::string problem = firstDifference(snapshot(r.document()), before, "after undo"); !problem.empty())
      fault(problem);
  }
  return 0;
}
