// The module's dialog window, drawn from nothing but what the module asked of
// the host: the title, the menu bar, the gadget tree with each gadget's kind,
// id, text, layout flags and size, its value and whether it is enabled. A
// module that laid out another dialog is drawn as it asked.

import { num } from './scene_data.js';

const DEGREES_PER_RADIAN = 57.29577951308232;

// The unit a number field shows, from its four-character format code.
const UNITS = {
  fmet: { text: 'm', title: 'a length, in scene units (metres in glTF)' },
  fdgr: { text: '°', title: 'an angle, in degrees' },
  frea: { text: '', title: 'a plain number' },
};

// Layout flags as the host reads them: bits 0-2 horizontal, 3-5 vertical;
// within each, 0 centre, 1 start, 2 end, 3 fill, and the scale bit (4)
// lets the column or row grow.
const ALIGN = ['center', 'start', 'end', 'stretch'];
function horizontal(flags) { return ALIGN[flags & 3]; }
function vertical(flags) { return ALIGN[(flags >> 3) & 3]; }
function scalesHorizontally(flags) { return (flags & 4) !== 0; }

export function displayNumber(gadget) {
  const value = num(gadget.value);
  const shown = gadget.format === 'fdgr' ? value * DEGREES_PER_RADIAN : value;
  if (!Number.isFinite(shown)) return String(shown);
  // Twelve significant digits hide the last bit of a conversion (1 degree
  // is 0.017453292519943295 rad), as a field of the application would.
  return String(Number(shown.toPrecision(12)));
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// The layout without what actions change (values, texts, enabled states):
// while it stays the same, the window is updated in place, so that a field
// being typed into keeps its caret.
function layoutKey(dialog) {
  const strip = (g) => {
    const { value, enabled, text, gadgets, ...rest } = g;
    return g.kind === 'group' ? { ...rest, text, gadgets: gadgets.map(strip) } : rest;
  };
  return JSON.stringify({ menu: dialog.menu, gadgets: dialog.gadgets.map(strip) });
}

export class DialogView {
  // actions: {set(id, typed), press(id), close(), invoke()} answer {ok, message}.
  constructor(host, actions) {
    this.host = host;
    this.actions = actions;
    this.key = null;
    this.gadgets = [];   // the gadgets in layout order, as last shown
    this.elements = [];  // their elements, in the same order
    this.commands = [];
    document.addEventListener('click', (event) => {
      if (!event.target.closest('.dialog-menubar .menu')) this.closeMenus();
    });
  }

  show(dialog, commands) {
    if (commands) this.commands = commands;
    if (!dialog || !dialog.open) {
      this.key = null;
      this.host.replaceChildren(this.closedNotice());
      return;
    }
    const key = layoutKey(dialog);
    if (key !== this.key) {
      this.key = key;
      this.host.replaceChildren(this.build(dialog));
    }
    this.patch(dialog);
  }

  closedNotice() {
    const box = element('div', 'dialog-closed');
    box.append(element('p', '', 'The dialog window is closed.'));
    for (const command of this.commands) {
      const button = element('button', '', `Open ${command.name}`);
      button.disabled = !command.enabled;
      button.title = command.help || '';
      button.dataset.command = command.id;
      button.addEventListener('click', () => this.run(() => this.actions.invoke(command.id)));
      box.append(button);
    }
    return box;
  }

  build(dialog) {
    this.gadgets = [];
    this.elements = [];
    const window = element('div', 'dialog-window');
    window.setAttribute('role', 'dialog');
    const titlebar = element('div', 'dialog-titlebar');
    this.titleElement = element('span', 'title');
    const close = element('button', 'close', '×');
    close.title = 'close the window';
    close.setAttribute('aria-label', 'close');
    close.addEventListener('click', () => this.run(() => this.actions.close()));
    titlebar.append(this.titleElement, close);
    window.append(titlebar);
    if (dialog.menu.length > 0) window.append(this.buildMenu(dialog.menu));
    const body = element('div', 'dialog-body gadget-group');
    body.style.gridTemplateColumns = 'auto';
    for (const gadget of dialog.gadgets) body.append(this.buildGadget(gadget));
    window.append(body);
    this.messageElement = element('div', 'dialog-message');
    this.messageElement.setAttribute('role', 'alert');
    window.append(this.messageElement);
    return window;
  }

  buildMenu(entries) {
    const bar = element('div', 'dialog-menubar');
    bar.setAttribute('role', 'menubar');
    for (const entry of entries) {
      if (entry.submenu === undefined) {
        bar.append(this.menuItem(entry));
        continue;
      }
      const menu = element('div', 'menu');
      const button = element('button', '', entry.submenu);
      button.setAttribute('aria-haspopup', 'true');
      button.setAttribute('aria-expanded', 'false');
      const list = element('div', 'dropdown');
      list.setAttribute('role', 'menu');
      list.hidden = true;
      this.fillMenu(list, entry.entries, 0);
      button.addEventListener('click', () => {
        const open = list.hidden;
        this.closeMenus();
        list.hidden = !open;
        button.setAttribute('aria-expanded', String(open));
      });
      menu.append(button, list);
      bar.append(menu);
    }
    return bar;
  }

  fillMenu(list, entries, depth) {
    for (const entry of entries) {
      if (entry.submenu !== undefined) {
        const heading = element('div', 'hint', entry.submenu);
        heading.style.paddingLeft = `${14 + depth * 12}px`;
        list.append(heading);
        this.fillMenu(list, entry.entries, depth + 1);
      } else {
        const item = this.menuItem(entry);
        item.style.paddingLeft = `${14 + depth * 12}px`;
        list.append(item);
      }
    }
  }

  menuItem(entry) {
    const item = element('button', '', entry.text);
    item.setAttribute('role', 'menuitem');
    item.dataset.menuId = entry.id;
    item.addEventListener('click', () => {
      this.closeMenus();
      this.run(() => this.actions.press(entry.id));
    });
    return item;
  }

  closeMenus() {
    for (const list of this.host.querySelectorAll('.dialog-menubar .dropdown')) list.hidden = true;
    for (const button of this.host.querySelectorAll('.dialog-menubar [aria-expanded]')) {
      button.setAttribute('aria-expanded', 'false');
    }
  }

  buildGadget(gadget) {
    let node;
    switch (gadget.kind) {
      case 'group': node = this.buildGroup(gadget); break;
      case 'static text': node = element('span', 'gadget static-text'); break;
      case 'checkbox': node = this.buildCheckbox(gadget); break;
      case 'number field': node = this.buildNumberField(gadget); break;
      case 'combo box': node = this.buildComboBox(gadget); break;
      case 'button': node = this.buildButton(gadget); break;
      default: node = element('span', 'gadget', `(${gadget.kind} ${gadget.id})`);
    }
    node.dataset.gadgetId = gadget.id;
    node.dataset.kind = gadget.kind;
    node.style.justifySelf = horizontal(gadget.flags);
    node.style.alignSelf = vertical(gadget.flags);
    if (gadget.width > 0) node.style.minWidth = `${gadget.width}px`;
    if (gadget.height > 0) node.style.minHeight = `${gadget.height}px`;
    return node;
  }

  buildGroup(gadget) {
    const titled = gadget.text !== '' || gadget.borderStyle !== 0;
    const node = element(titled ? 'fieldset' : 'div', 'gadget gadget-group');
    if (!titled) node.classList.add('no-border');
    if (gadget.text !== '') node.append(element('legend', '', gadget.text));
    const [left, top, right, bottom] = gadget.borderSpace;
    if (left || top || right || bottom) node.style.padding = `${top}px ${right}px ${bottom}px ${left}px`;
    const columns = Math.max(1, gadget.columns || 1);
    const grow = new Array(columns).fill(false);
    gadget.gadgets.forEach((child, k) => { if (scalesHorizontally(child.flags)) grow[k % columns] = true; });
    node.style.gridTemplateColumns = grow.map((g) => (g ? 'minmax(0, 1fr)' : 'auto')).join(' ');
    this.gadgets.push(gadget);
    this.elements.push(node);
    for (const child of gadget.gadgets) node.append(this.buildGadget(child));
    return node;
  }

  buildCheckbox(gadget) {
    const node = element('label', 'gadget checkbox');
    const input = element('input');
    input.type = 'checkbox';
    const text = element('span');
    node.append(input, text);
    input.addEventListener('change', () => {
      this.run(() => this.actions.set(gadget.id, input.checked ? '1' : '0'), () => this.patchOne(node, this.current(node)));
    });
    this.gadgets.push(gadget);
    this.elements.push(node);
    return node;
  }

  buildNumberField(gadget) {
    const node = element('span', 'gadget number-field');
    const input = element('input');
    input.type = 'text';
    input.inputMode = 'decimal';
    input.spellcheck = false;
    const unit = UNITS[gadget.format] || { text: gadget.format, title: `format ${gadget.format}` };
    const unitText = element('span', 'unit', unit.text);
    unitText.title = unit.title;
    node.append(input, unitText);
    const commit = (typed) => {
      delete input.dataset.dirty;
      this.run(() => this.actions.set(gadget.id, typed), () => {
        input.setAttribute('aria-invalid', 'true');
        this.patchOne(node, this.current(node), true);
      });
    };
    input.addEventListener('input', () => { input.dataset.dirty = '1'; });
    input.addEventListener('change', () => commit(input.value.trim()));
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
      event.preventDefault();
      const field = this.current(node);
      const now = Number(displayNumber(field));
      const step = num(field.step) * (field.format === 'fdgr' ? DEGREES_PER_RADIAN : 1);
      if (!Number.isFinite(now) || !(step > 0)) return;
      const next = Number((now + (event.key === 'ArrowUp' ? step : -step)).toPrecision(12));
      commit(String(next));
    });
    this.gadgets.push(gadget);
    this.elements.push(node);
    return node;
  }

  buildComboBox(gadget) {
    const node = element('select', 'gadget combo-box');
    for (const child of gadget.children) {
      const option = element('option', '', child.text);
      option.value = String(child.value);
      node.append(option);
    }
    node.addEventListener('change', () => {
      this.run(() => this.actions.set(gadget.id, node.value), () => this.patchOne(node, this.current(node)));
    });
    this.gadgets.push(gadget);
    this.elements.push(node);
    return node;
  }

  buildButton(gadget) {
    const node = element('button', 'gadget button');
    node.addEventListener('click', () => this.run(() => this.actions.press(gadget.id)));
    this.gadgets.push(gadget);
    this.elements.push(node);
    return node;
  }

  // The gadget as last shown for an element.
  current(node) {
    return this.gadgets[this.elements.indexOf(node)];
  }

  patch(dialog) {
    this.titleElement.textContent = dialog.title;
    const all = [];
    const walkAll = (list) => { for (const g of list) { all.push(g); if (g.kind === 'group') walkAll(g.gadgets); } };
    walkAll(dialog.gadgets);
    const nodes = this.host.querySelectorAll('[data-gadget-id]');
    nodes.forEach((node, k) => {
      const gadget = all[k];
      if (!gadget) return;
      const index = this.elements.indexOf(node);
      if (index >= 0) this.gadgets[index] = gadget;
      this.patchOne(node, gadget);
    });
  }

  patchOne(node, gadget, force = false) {
    if (!gadget) return;
    const disabled = !gadget.enabled;
    switch (gadget.kind) {
      case 'group':
        if (node.tagName === 'FIELDSET') node.disabled = disabled;
        break;
      case 'static text':
        node.textContent = gadget.text;
        node.classList.toggle('disabled', disabled);
        break;
      case 'checkbox': {
        const input = node.querySelector('input');
        input.checked = num(gadget.value) === 1;
        input.disabled = disabled;
        node.querySelector('span').textContent = gadget.text;
        node.classList.toggle('disabled', disabled);
        break;
      }
      case 'number field': {
        const input = node.querySelector('input');
        if (force || !(document.activeElement === input && input.dataset.dirty)) {
          input.value = displayNumber(gadget);
          delete input.dataset.dirty;
        }
        input.disabled = disabled;
        input.title = `${displayNumber({ ...gadget, value: gadget.min })} to ${displayNumber({ ...gadget, value: gadget.max })}`;
        break;
      }
      case 'combo box':
        node.value = String(gadget.value);
        node.disabled = disabled;
        break;
      case 'button':
        node.textContent = gadget.text;
        node.disabled = disabled;
        break;
    }
  }

  // Runs an action; a refusal is shown under the window, and undo() puts
  // the gadget back as the host holds it.
  async run(action, undo) {
    let answer;
    try {
      answer = await action();
    } catch (error) {
      answer = { ok: false, message: error.message };
    }
    if (this.messageElement) this.messageElement.textContent = answer.ok ? '' : answer.message;
    if (answer.ok) {
      for (const input of this.host.querySelectorAll('[aria-invalid]')) input.removeAttribute('aria-invalid');
    } else if (undo) {
      undo();
    }
    return answer;
  }
}
