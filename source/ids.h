// Identifiers of the plug-in, its gadgets, menu items and resource strings.
#pragma once

#include "published/kwantel_ids.h"

#include <stdint.h>

namespace kwantel {

// The command, the dialog and the saved settings.
inline constexpr int32_t PLUGIN_ID = KWANTEL_PLUGIN_ID;

// Lowest host version the module accepts; also given with the registration.
#if defined(KWANTEL_FLAVOUR_MACOS)
inline constexpr int32_t API_VERSION = 2025200;
#else
inline constexpr int32_t API_VERSION = 2024900;
#endif

// Resource strings
inline constexpr int32_t IDS_PLUGIN_NAME = 10000;
inline constexpr int32_t IDS_ABOUT_TEXT = 10001;
inline constexpr int32_t IDS_PLUGIN_HELP = 10002;

// Buttons and options
inline constexpr int32_t ID_ROUND_BUTTON = KWANTEL_ID_ROUND_BUTTON;
inline constexpr int32_t ID_CANCEL_BUTTON = KWANTEL_ID_CANCEL_BUTTON;
inline constexpr int32_t ID_SELECTION = KWANTEL_ID_SELECTION;
inline constexpr int32_t ID_WARNINGS = KWANTEL_ID_WARNINGS;

// Setting gadgets; their ids are also the keys of the saved settings.
inline constexpr int32_t ID_ROUND_POSITION = KWANTEL_ID_ROUND_POSITION;
inline constexpr int32_t ID_POSITION_STEP = KWANTEL_ID_POSITION_STEP;
inline constexpr int32_t ID_POSITION_MODE = KWANTEL_ID_POSITION_MODE;
inline constexpr int32_t ID_ROUND_ROTATION = KWANTEL_ID_ROUND_ROTATION;
inline constexpr int32_t ID_ROTATION_STEP = KWANTEL_ID_ROTATION_STEP;
inline constexpr int32_t ID_ROTATION_MODE = KWANTEL_ID_ROTATION_MODE;
inline constexpr int32_t ID_ROUND_SCALE = KWANTEL_ID_ROUND_SCALE;
inline constexpr int32_t ID_SCALE_STEP = KWANTEL_ID_SCALE_STEP;
inline constexpr int32_t ID_SIZE_STEP = KWANTEL_ID_SIZE_STEP;
inline constexpr int32_t ID_SIZE_MODE = KWANTEL_ID_SIZE_MODE;
inline constexpr int32_t ID_SIZE_OR_SCALE = KWANTEL_ID_SIZE_OR_SCALE;

// Labels the dialog addresses again
inline constexpr int32_t ID_SIZE_STEP_LABEL = KWANTEL_ID_SIZE_STEP_LABEL;
inline constexpr int32_t ID_SCALE_STEP_LABEL = KWANTEL_ID_SCALE_STEP_LABEL;
inline constexpr int32_t ID_MODE_LABEL = KWANTEL_ID_MODE_LABEL;

// Menu items
inline constexpr int32_t ID_MENU_ABOUT = KWANTEL_ID_MENU_ABOUT;
inline constexpr int32_t ID_MENU_HELP_PDF = KWANTEL_ID_MENU_HELP_PDF;
inline constexpr int32_t ID_MENU_RELOAD = KWANTEL_ID_MENU_RELOAD;
inline constexpr int32_t ID_MENU_SAVE = KWANTEL_ID_MENU_SAVE;
inline constexpr int32_t ID_MENU_RESET = KWANTEL_ID_MENU_RESET;

// Groups and every static text that is never addressed again
inline constexpr int32_t ID_STATIC = KWANTEL_ID_STATIC;

}  // namespace kwantel
