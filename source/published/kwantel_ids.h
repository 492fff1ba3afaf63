/* The ids of the plug-in that the world outside the module sees: the
 * command's plug-in id (also the id of its dialog and of its saved
 * settings), and the ids of the dialog's gadgets and menu items, of which
 * the setting gadgets' ids are also the keys of the saved settings. The
 * module names them in ids.h; hostemu's Kwantel-specific commands include
 * this header and nothing else of the module. Compiles as C and as C++. */
#ifndef KWANTEL_PUBLISHED_IDS_H
#define KWANTEL_PUBLISHED_IDS_H

enum {
  KWANTEL_PLUGIN_ID = 1061771,

  /* Buttons and options */
  KWANTEL_ID_ROUND_BUTTON = 1001,
  KWANTEL_ID_CANCEL_BUTTON = 1002,
  KWANTEL_ID_SELECTION = 1003,
  KWANTEL_ID_WARNINGS = 1004,

  /* Setting gadgets; their ids are also the keys of the saved settings. */
  KWANTEL_ID_ROUND_POSITION = 1100,
  KWANTEL_ID_POSITION_STEP = 1101,
  KWANTEL_ID_POSITION_MODE = 1102,
  KWANTEL_ID_ROUND_ROTATION = 1103,
  KWANTEL_ID_ROTATION_STEP = 1104,
  KWANTEL_ID_ROTATION_MODE = 1105,
  KWANTEL_ID_ROUND_SCALE = 1106,
  KWANTEL_ID_SCALE_STEP = 1107,
  KWANTEL_ID_SIZE_STEP = 1108,
  KWANTEL_ID_SIZE_MODE = 1109,
  KWANTEL_ID_SIZE_OR_SCALE = 1110,

  /* Labels the dialog addresses again */
  KWANTEL_ID_SIZE_STEP_LABEL = 1111,
  KWANTEL_ID_SCALE_STEP_LABEL = 1112,
  KWANTEL_ID_MODE_LABEL = 1113,

  /* Menu items */
  KWANTEL_ID_MENU_ABOUT = 5001,
  KWANTEL_ID_MENU_HELP_PDF = 5002,
  KWANTEL_ID_MENU_RELOAD = 5003,
  KWANTEL_ID_MENU_SAVE = 5004,
  KWANTEL_ID_MENU_RESET = 5005,

  /* Groups and every static text that is never addressed again */
  KWANTEL_ID_STATIC = 5006
};

#endif
