// t_C4DOS_Gd: dialogs, their windows, layout and gadget values.
#include "abi/journal_values.h"
#include "abi/service_guard.h"
#include "abi/service_tables.h"
#include "abi/string_handle.h"
#include "core/fault.h"
#include "core/host.h"
#include "files/json_numbers.h"
#include "services/dialogs.h"

#include <cmath>
#include <limits>

namespace hostemu {
namespace {

// All dialogs live in the current host's Dialogs store, and every service here reaches that store
// through this accessor.
Dialogs &dialogs() {
  return Host::current().dialogs();
}

// moduleFault is called unless the store still knows the dialog as live, so a pointer that was
// never created or was already destroyed is caught before it is dereferenced.
HostDialog &require(HostDialog *dialog, const char *service) {
  if (!dialogs().isLive(dialog))
    moduleFault(service, "the dialog was not created by Gd.create or is gone");
  return *dialog;
}

// Casts away const only to share the liveness check, then hands back a const reference.
const HostDialog &require(const HostDialog *dialog, const char *service) {
  return require(const_cast<HostDialog *>(dialog), service);
}

std::string text(const HostString *s) {
  return std::string(textOf(s));
}

// Gadgets are added to the innermost open group, or to the window.
Gadget &addGadget(HostDialog &dialog, GadgetKind kind, int32_t id, int32_t flags, int32_t width, int32_t height) {
  auto gadget = std::make_unique<Gadget>();
  gadget->kind = kind;
  gadget->id = id;
  gadget->flags = flags;
  gadget->width = width;
  gadget->height = height;
  auto &list = dialog.openGroups.empty() ? dialog.gadgets : dialog.openGroups.back()->gadgets;
  // Each gadget is owned through a unique_ptr, so the reference returned here and the pointers
  // kept in openGroups stay valid when the list grows.
  list.push_back(std::move(gadget));
  return *list.back();
}

// An empty result from findGadget means no gadget has this id; otherwise the last element of the
// result is taken.
Gadget *find(const HostDialog &dialog, int32_t id) {
  std::vector<Gadget *> path = findGadget(dialog.gadgets, id);
  return path.empty() ? nullptr : path.back();
}

// The whole-number reading of a field: rounded, kept within 32 bits.
int32_t wholeNumber(double value) {
  // NaN reads as 0. Other values round half away from zero, so 2.5 gives 3 and -2.5 gives -3, and
  // anything at or past the int32_t range, such as 3e9, gives the nearest limit. The range checks
  // come before the cast because converting an out-of-range double to int32_t is undefined.
  if (std::isnan(value))
    return 0;
  const double rounded = std::round(value);
  if (rounded <= std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  if (rounded >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

// Only whether a message hook was given is journaled; self and hook go to the store unchanged.
HostDialog *create(void *self, DialogMessageHook hook) {
  journalWhenOn("Gd.create", [&] { return journalArgs(hook != nullptr); });
  return dialogs().create(self, hook);
}

// A null dialog is journaled and ignored; any other pointer goes straight to the store's destroy.
void destroy(HostDialog *dialog) {
  journalWhenOn("Gd.destroy", [] { return journalArgs(); });
  if (dialog == nullptr)
    return;
  dialogs().destroy(dialog);
}

// The nine arguments are passed on unchanged inside an OpenArguments once the dialog is found to
// be live.
bool open(HostDialog *dialog, int32_t type, int32_t pluginId, int32_t x, int32_t y, int32_t defaultWidth,
          int32_t defaultHeight, int32_t subId, int32_t flags) {
  journalWhenOn("Gd.open",
                [&] { return journalArgs(type, pluginId, x, y, defaultWidth, defaultHeight, subId, flags); });
  return dialogs().open(require(dialog, "Gd.open"),
                        OpenArguments{type, pluginId, x, y, defaultWidth, defaultHeight, subId, flags});
}

// secret is journaled only as present or absent and is not passed on; the restore uses only the
// plugin id and the sub id.
bool restore(HostDialog *dialog, int32_t pluginId, int32_t subId, void *secret) {
  journalWhenOn("Gd.restore", [&] { return journalArgs(pluginId, subId, secret != nullptr); });
  return dialogs().restore(require(dialog, "Gd.restore"), pluginId, subId);
}

bool close(HostDialog *dialog) {
  journalWhenOn("Gd.close", [] { return journalArgs(); });
  return dialogs().close(require(dialog, "Gd.close"));
}

// A dialog whose destruction is pending reads as closed even while its open flag is still set.
bool isOpen(const HostDialog *dialog) {
  journalWhenOn("Gd.isOpen", [] { return journalArgs(); });
  const HostDialog &d = require(dialog, "Gd.isOpen");
  return d.open && !d.destroyPending;
}

bool setTitle(HostDialog *dialog, const HostString *title) {
  journalWhenOn("Gd.setTitle", [&] { return journalArgs(text(title)); });
  require(dialog, "Gd.setTitle").title = text(title);
  return true;
}

// openMenus holds pointers into menu, so it is cleared along with it, and the finished flag drops
// back to false.
bool menuFlushAll(HostDialog *dialog) {
  journalWhenOn("Gd.menuFlushAll", [] { return journalArgs(); });
  HostDialog &d = require(dialog, "Gd.menuFlushAll");
  d.menu.clear();
  d.openMenus.clear();
  d.menuFinished = false;
  return true;
}

// New entries go into the innermost open submenu, or into the top-level menu when none is open.
MenuEntry &addMenuEntry(HostDialog &d, bool submenu, int32_t id, std::string entryText) {
  auto entry = std::make_unique<MenuEntry>();
  entry->submenu = submenu;
  entry->id = id;
  entry->text = std::move(entryText);
  auto &list = d.openMenus.empty() ? d.menu : d.openMenus.back()->entries;
  list.push_back(std::move(entry));
  return *list.back();
}

bool menuSubBegin(HostDialog *dialog, const HostString *title) {
  journalWhenOn("Gd.menuSubBegin", [&] { return journalArgs(text(title)); });
  HostDialog &d = require(dialog, "Gd.menuSubBegin");
  // The new submenu entry, with id 0, is pushed onto openMenus, so entries added before the
  // matching menuSubEnd land inside it.
  d.openMenus.push_back(&addMenuEntry(d, true, 0, text(title)));
  return true;
}

bool menuAddString(HostDialog *dialog, int32_t id, const HostString *entryText) {
  journalWhenOn("Gd.menuAddString", [&] { return journalArgs(id, text(entryText)); });
  addMenuEntry(require(dialog, "Gd.menuAddString"), false, id, text(entryText));
  return true;
}

// Returns false and changes nothing when no submenu is open.
bool menuSubEnd(HostDialog *dialog) {
  journalWhenOn("Gd.menuSubEnd", [] { return journalArgs(); });
  HostDialog &d = require(dialog, "Gd.menuSubEnd");
  if (d.openMenus.empty())
    return false;
  d.openMenus.pop_back();
  return true;
}

// Clearing openMenus closes any submenus left open, so unbalanced menuSubBegin calls do not carry
// over into later entries.
bool menuFinished(HostDialog *dialog) {
  journalWhenOn("Gd.menuFinished", [] { return journalArgs(); });
  HostDialog &d = require(dialog, "Gd.menuFinished");
  d.openMenus.clear();
  d.menuFinished = true;
  return true;
}

bool groupBegin(HostDialog *dialog, int32_t id, int32_t flags, int32_t columns, int32_t rows, const HostString *title,
                int32_t groupFlags, int32_t initialWidth, int32_t initialHeight) {
  journalWhenOn("Gd.groupBegin", [&] {
    return journalArgs(id, flags, columns, rows, text(title), groupFlags, initialWidth, initialHeight);
  });
  HostDialog &d = require(dialog, "Gd.groupBegin");
  // The group is added like any other gadget and then becomes the innermost open group, so gadgets
  // added before groupEnd nest inside it.
  Gadget &group = addGadget(d, GadgetKind::group, id, flags, initialWidth, initialHeight);
  group.text = text(title);
  group.columns = columns;
  group.rows = rows;
  group.groupFlags = groupFlags;
  d.openGroups.push_back(&group);
  return true;
}

// Applies only to the innermost open group; with no group open it returns false.
bool groupBorderSpace(HostDialog *dialog, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  journalWhenOn("Gd.groupBorderSpace", [&] { return journalArgs(left, top, right, bottom); });
  HostDialog &d = require(dialog, "Gd.groupBorderSpace");
  if (d.openGroups.empty())
    return false;
  d.openGroups.back()->borderSpace = {left, top, right, bottom};
  return true;
}

// Follows the same rule as groupBorderSpace: it applies to the innermost open group and returns
// false when none is open.
bool groupBorder(HostDialog *dialog, uint32_t style) {
  journalWhenOn("Gd.groupBorder", [&] { return journalArgs(style); });
  HostDialog &d = require(dialog, "Gd.groupBorder");
  if (d.openGroups.empty())
    return false;
  d.openGroups.back()->borderStyle = style;
  return true;
}

// After a group is closed, later gadgets go to its enclosing group or to the window; a groupEnd
// without an open group returns false.
bool groupEnd(HostDialog *dialog) {
  journalWhenOn("Gd.groupEnd", [] { return journalArgs(); });
  HostDialog &d = require(dialog, "Gd.groupEnd");
  if (d.openGroups.empty())
    return false;
  d.openGroups.pop_back();
  return true;
}

bool addStaticText(HostDialog *dialog, int32_t id, int32_t flags, int32_t initialWidth, int32_t initialHeight,
                   const HostString *label, int32_t borderStyle) {
  journalWhenOn("Gd.addStaticText",
                [&] { return journalArgs(id, flags, initialWidth, initialHeight, text(label), borderStyle); });
  Gadget &gadget =
      addGadget(require(dialog, "Gd.addStaticText"), GadgetKind::staticText, id, flags, initialWidth, initialHeight);
  gadget.text = text(label);
  // The border style goes into the same style field that buttons use for their flags.
  gadget.style = borderStyle;
  return true;
}

bool addCheckbox(HostDialog *dialog, int32_t id, int32_t flags, int32_t initialWidth, int32_t initialHeight,
                 const HostString *label) {
  journalWhenOn("Gd.addCheckbox", [&] { return journalArgs(id, flags, initialWidth, initialHeight, text(label)); });
  addGadget(require(dialog, "Gd.addCheckbox"), GadgetKind::checkbox, id, flags, initialWidth, initialHeight).text =
      text(label);
  return true;
}

bool addEditNumberArrows(HostDialog *dialog, int32_t id, int32_t flags, int32_t initialWidth, int32_t initialHeight) {
  journalWhenOn("Gd.addEditNumberArrows", [&] { return journalArgs(id, flags, initialWidth, initialHeight); });
  Gadget &field = addGadget(require(dialog, "Gd.addEditNumberArrows"), GadgetKind::numberField, id, flags, initialWidth,
                            initialHeight);
  // Until the dialog sets its limits a field takes any number.
  field.minimum = -std::numeric_limits<double>::max();
  field.maximum = std::numeric_limits<double>::max();
  return true;
}

bool addComboBox(HostDialog *dialog, int32_t id, int32_t flags, int32_t initialWidth, int32_t initialHeight,
                 bool specialAlign, bool allowFiltering) {
  journalWhenOn("Gd.addComboBox",
                [&] { return journalArgs(id, flags, initialWidth, initialHeight, specialAlign, allowFiltering); });
  Gadget &combo =
      addGadget(require(dialog, "Gd.addComboBox"), GadgetKind::comboBox, id, flags, initialWidth, initialHeight);
  combo.specialAlign = specialAlign;
  combo.allowFiltering = allowFiltering;
  return true;
}

bool addChild(HostDialog *dialog, int32_t id, int32_t childValue, const HostString *childText) {
  journalWhenOn("Gd.addChild", [&] { return journalArgs(id, childValue, text(childText)); });
  HostDialog &d = require(dialog, "Gd.addChild");
  // The combo box added last under this id takes the entry.
  std::vector<const Gadget *> all;
  // collectGadgets gathers the gadgets of nested groups into one list, and the scan starts from
  // its end. The const_cast is needed because that list holds const pointers. If no combo box has
  // this id, the call returns false.
  collectGadgets(d.gadgets, all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->id == id && (*it)->kind == GadgetKind::comboBox) {
      const_cast<Gadget *>(*it)->children.push_back(ComboChild{childValue, text(childText)});
      return true;
    }
  }
  return false;
}

bool addButton(HostDialog *dialog, int32_t id, int32_t flags, int32_t initialWidth, int32_t initialHeight,
               const HostString *label, int32_t buttonFlags) {
  journalWhenOn("Gd.addButton",
                [&] { return journalArgs(id, flags, initialWidth, initialHeight, text(label), buttonFlags); });
  Gadget &button =
      addGadget(require(dialog, "Gd.addButton"), GadgetKind::button, id, flags, initialWidth, initialHeight);
  button.text = text(label);
  button.style = buttonFlags;
  return true;
}

// Only a checkbox accepts a bool, and it stores it as 1 or 0 in the integer field.
bool setBool(HostDialog *dialog, int32_t id, bool value) {
  journalWhenOn("Gd.setBool", [&] { return journalArgs(id, value); });
  Gadget *gadget = find(require(dialog, "Gd.setBool"), id);
  if (gadget == nullptr || gadget->kind != GadgetKind::checkbox)
    return false;
  gadget->integer = value ? 1 : 0;
  return true;
}

bool setInt32(HostDialog *dialog, int32_t id, int32_t value, int32_t minimum, int32_t maximum, int32_t step) {
  journalWhenOn("Gd.setInt32", [&] { return journalArgs(id, value, minimum, maximum, step); });
  Gadget *gadget = find(require(dialog, "Gd.setInt32"), id);
  if (gadget == nullptr)
    return false;
  // The meaning depends on the gadget kind. A checkbox turns any nonzero value into 1 and a combo
  // box stores it unchanged. A number field takes the limits and step, resets format to 0 and
  // stores the value through clampToField. Any other kind returns false.
  switch (gadget->kind) {
    case GadgetKind::checkbox:
      gadget->integer = value != 0 ? 1 : 0;
      return true;
    case GadgetKind::comboBox:
      gadget->integer = value;
      return true;
    case GadgetKind::numberField:
      gadget->minimum = minimum;
      gadget->maximum = maximum;
      gadget->step = step;
      gadget->format = 0;
      gadget->number = clampToField(*gadget, value);
      return true;
    default:
      return false;
  }
}

// Only number fields accept a float. minimum2, maximum2 and quadScale are journaled but not
// stored, and the limits are set before clampToField so the new value is measured against them.
bool setFloat(HostDialog *dialog, int32_t id, double value, double minimum, double maximum, double step, int32_t format,
              double minimum2, double maximum2, bool quadScale) {
  journalWhenOn("Gd.setFloat", [&] {
    return journalArgs(id, jsonFromNumber(value), jsonFromNumber(minimum), jsonFromNumber(maximum),
                       jsonFromNumber(step), formatText(format), jsonFromNumber(minimum2), jsonFromNumber(maximum2),
                       quadScale);
  });
  Gadget *gadget = find(require(dialog, "Gd.setFloat"), id);
  if (gadget == nullptr || gadget->kind != GadgetKind::numberField)
    return false;
  gadget->minimum = minimum;
  gadget->maximum = maximum;
  gadget->step = step;
  gadget->format = format;
  gadget->number = clampToField(*gadget, value);
  return true;
}

// Number fields and combo boxes refuse text; a gadget of any other kind takes the text.
bool setString(HostDialog *dialog, int32_t id, const HostString *label) {
  journalWhenOn("Gd.setString", [&] { return journalArgs(id, text(label)); });
  Gadget *gadget = find(require(dialog, "Gd.setString"), id);
  if (gadget == nullptr || gadget->kind == GadgetKind::numberField || gadget->kind == GadgetKind::comboBox) {
    return false;
  }
  gadget->text = text(label);
  return true;
}

// Checkboxes and combo boxes hold an integer, number fields a double; each
// reads as either kind of value.
template <typename Value>
bool readValue(const HostDialog *dialog, int32_t id, Value *out, const char *call, Value (*fromNumber)(double)) {
  // The dialog is checked before out, so a null out is still journaled; a missing gadget or a null
  // out returns false and writes nothing.
  journalWhenOn(call, [&] { return journalArgs(id); });
  const Gadget *gadget = find(require(dialog, call), id);
  if (gadget == nullptr || out == nullptr)
    return false;
  switch (gadget->kind) {
    case GadgetKind::checkbox:
    case GadgetKind::comboBox:
      *out = static_cast<Value>(gadget->integer);
      return true;
    case GadgetKind::numberField:
      *out = fromNumber(gadget->number);
      return true;
    default:
      return false;
  }
}

// Number fields pass through wholeNumber, so a field holding 7.6 reads as 8.
bool getInt32(const HostDialog *dialog, int32_t id, int32_t *out) {
  return readValue<int32_t>(dialog, id, out, "Gd.getInt32", wholeNumber);
}

// Doubles pass through unchanged, and checkbox and combo box values are converted from the integer
// field.
bool getFloat(const HostDialog *dialog, int32_t id, double *out) {
  return readValue<double>(dialog, id, out, "Gd.getFloat", [](double number) { return number; });
}

// Works on a gadget of any kind; only an unknown id returns false.
bool enable(HostDialog *dialog, int32_t id, bool enabled) {
  journalWhenOn("Gd.enable", [&] { return journalArgs(id, enabled); });
  Gadget *gadget = find(require(dialog, "Gd.enable"), id);
  if (gadget == nullptr)
    return false;
  gadget->enabled = enabled;
  return true;
}

}  // namespace

// Built once on first use; t{} leaves unassigned slots empty, and size gives the table's byte
// count.
template <>
const HostDialogTable *serviceTable<HostDialogTable>() {
  static const HostDialogTable table = [] {
    HostDialogTable t{};
    t.size = sizeof(HostDialogTable);
    t.create = guarded<"Gd.create", create>;
    t.destroy = guarded<"Gd.destroy", destroy>;
    t.open = guarded<"Gd.open", open>;
    t.restore = guarded<"Gd.restore", restore>;
    t.close = guarded<"Gd.close", close>;
    t.isOpen = guarded<"Gd.isOpen", isOpen>;
    t.setTitle = guarded<"Gd.setTitle", setTitle>;
    t.menuFlushAll = guarded<"Gd.menuFlushAll", menuFlushAll>;
    t.menuSubBegin = guarded<"Gd.menuSubBegin", menuSubBegin>;
    t.menuAddString = guarded<"Gd.menuAddString", menuAddString>;
    t.menuSubEnd = guarded<"Gd.menuSubEnd", menuSubEnd>;
    t.menuFinished = guarded<"Gd.menuFinished", menuFinished>;
    t.groupBegin = guarded<"Gd.groupBegin", groupBegin>;
    t.groupBorderSpace = guarded<"Gd.groupBorderSpace", groupBorderSpace>;
    t.groupBorder = guarded<"Gd.groupBorder", groupBorder>;
    t.groupEnd = guarded<"Gd.groupEnd", groupEnd>;
    t.addStaticText = guarded<"Gd.addStaticText", addStaticText>;
    t.addCheckbox = guarded<"Gd.addCheckbox", addCheckbox>;
    t.addEditNumberArrows = guarded<"Gd.addEditNumberArrows", addEditNumberArrows>;
    t.addComboBox = guarded<"Gd.addComboBox", addComboBox>;
    t.addChild = guarded<"Gd.addChild", addChild>;
    t.addButton = guarded<"Gd.addButton", addButton>;
    t.setBool = guarded<"Gd.setBool", setBool>;
    t.setInt32 = guarded<"Gd.setInt32", setInt32>;
    t.setFloat = guarded<"Gd.setFloat", setFloat>;
    t.setString = guarded<"Gd.setString", setString>;
    t.getInt32 = guarded<"Gd.getInt32", getInt32>;
    t.getFloat = guarded<"Gd.getFloat", getFloat>;
    t.enable = guarded<"Gd.enable", enable>;
    return t;
  }();
  return &table;
}

}  // namespace hostemu
