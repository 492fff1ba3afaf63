// `hostemu round`: the main job in batch. Opens the dialog, sets the gadgets
// named on the command line as a user would, presses "Round" and writes the
// scene. It never calls the rounding itself: every change comes from the
// module, through the dialog.
#pragma once

#include "cli/session.h"

#include "kwantel_ids.h"

#include <optional>
#include <string>
#include <vector>

namespace hostemu::cli {

// Gadget ids of the dialog, as the user finds them.
enum GadgetId : int32_t {
  kRoundButton = KWANTEL_ID_ROUND_BUTTON,
  kScope = KWANTEL_ID_SELECTION,
  kWarnings = KWANTEL_ID_WARNINGS,
  kRoundPosition = KWANTEL_ID_ROUND_POSITION,
  kPositionStep = KWANTEL_ID_POSITION_STEP,
  kPositionMode = KWANTEL_ID_POSITION_MODE,
  kRoundRotation = KWANTEL_ID_ROUND_ROTATION,
  kRotationStep = KWANTEL_ID_ROTATION_STEP,
  kRotationMode = KWANTEL_ID_ROTATION_MODE,
  kRoundScale = KWANTEL_ID_ROUND_SCALE,
  kScaleStep = KWANTEL_ID_SCALE_STEP,
  kSizeStep = KWANTEL_ID_SIZE_STEP,
  kSizeMode = KWANTEL_ID_SIZE_MODE,
  kSizeOrScale = KWANTEL_ID_SIZE_OR_SCALE,
};

// What the command line asks for; whatever is not set keeps the saved or
// default setting.
struct RoundChoices {
  std::optional<bool> position, rotation, scale, warnings;
  std::optional<std::string> positionStep, rotationStep, scaleStep, sizeStep;  // as typed
  std::optional<int32_t> positionMode, rotationMode, sizeMode, scope, target;
};

struct RoundOptions {
  SessionOptions session;  // session.scene: the one input
  std::filesystem::path output;
  RoundChoices choices;
  std::vector<std::string> select;  // paths of the objects to select first; empty: as the file has it
  bool table = false;
};

// The exit status; what went wrong is printed on stderr.
int roundCommand(const RoundOptions &options);

// The command-line options that make another hostemu round as options
// asks, without input and output.
std::vector<std::string> roundArguments(const RoundOptions &options);

}  // namespace hostemu::cli
