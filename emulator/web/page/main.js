// The page of hostemu serve: the host application for a person who does not
// have it. Everything it shows comes from the server: the dialog as the
// module laid it out, the document, the console; everything the person does
// goes back as the actions `hostemu run` knows.

import { act, downloadAddress, fetchScene, listen, openedAddress, prepareDownload, uploadScene } from './connection.js';
import { DialogView } from './dialog.js';
import { Outliner } from './outliner.js';
import { ConsolePane, ModalBoxes, showReport } from './panels.js';
import { SceneData, num } from './scene_data.js';
import { Viewer } from './viewer.js';

const $ = (id) => document.getElementById(id);

// The position step field, whose value spaces the ground grid.
const POSITION_STEP_FORMAT = 'fmet';

const page = {
  state: null,
  scene: null,
  sequence: 0,          // the last update applied
  loading: null,        // the scene being fetched
  waiting: [],          // updates that came while it was
  lastApplied: null,    // {sequence, at, action}: when the page showed an update
  report: null,
};
window.hostemu = page;

const consolePane = new ConsolePane($('console'));
const modal = new ModalBoxes();
const viewer = new Viewer($('view'), (index, adding) => select(index, adding));
const outliner = new Outliner($('outliner'), (index, adding) => select(index, adding));
page.viewer = viewer;

function status(text, bad = false) {
  $('status').textContent = text;
  $('status').classList.toggle('bad', bad);
}

async function perform(action) {
  const answer = await act(action);
  if (!answer.ok) status(answer.message, true);
  else status('');
  return answer;
}

const dialog = new DialogView($('dialog-host'), {
  set: (id, value) => perform({ kind: 'set', id, value }),
  press: (id) => perform({ kind: 'press', id }),
  close: () => perform({ kind: 'close' }),
  invoke: (id) => perform({ kind: 'invoke', id }),
});

// A click on an object makes it the selection; with shift it is added (or,
// when selected already, taken out). A click on nothing clears it.
function select(index, adding) {
  if (!page.scene) return;
  let objects;
  if (adding) {
    const current = new Set(page.scene.selection());
    if (index < 0) return;
    if (current.has(index)) current.delete(index); else current.add(index);
    objects = [...current];
  } else {
    objects = index < 0 ? [] : [index];
  }
  perform({ kind: 'select', objects });
}

function findPositionStep(gadgets) {
  for (const gadget of gadgets) {
    if (gadget.kind === 'number field' && gadget.format === POSITION_STEP_FORMAT) return num(gadget.value);
    if (gadget.kind === 'group') {
      const found = findPositionStep(gadget.gadgets);
      if (found !== undefined) return found;
    }
  }
  return undefined;
}

function showViewNotes() {
  let text = viewer.gridLabel || '';
  if (viewer.nullStyle === 'dots') {
    text += ` · nulls as dots (crosses: ${Math.round(viewer.crossFrameMs)} ms a frame here)`;
  }
  $('grid-label').textContent = text;
}

function showDialog(dialogState, commands) {
  dialog.show(dialogState, commands);
  if (dialogState && dialogState.open) {
    const step = findPositionStep(dialogState.gadgets);
    if (step !== undefined && step !== viewer.gridStep) {
      viewer.setGridStep(step);
      showViewNotes();
    }
  }
}

function showCommands(commands) {
  const list = $('extensions-list');
  list.replaceChildren();
  for (const command of commands) {
    const item = document.createElement('button');
    item.textContent = command.name;
    item.title = command.help;
    item.disabled = !command.enabled;
    item.dataset.command = command.id;
    item.addEventListener('click', () => {
      list.hidden = true;
      perform({ kind: 'invoke', id: command.id });
    });
    list.append(item);
  }
  if (commands.length === 0) list.append(Object.assign(document.createElement('div'), { className: 'hint', textContent: 'no commands registered' }));
}

function showHistory(history) {
  $('undo').disabled = !history.canUndo;
  $('redo').disabled = !history.canRedo;
  $('undo').title = `one step back in the document's history (${history.undoSteps} to undo)`;
  $('redo').title = 'one step forward in the document\'s history';
}

function showOpened(files) {
  for (const file of files) {
    if (file.problem) {
      consolePane.add([{ text: `The module asked to open ${file.path}: ${file.problem}.` }], 'bad');
      continue;
    }
    consolePane.add([{ text: `The module opened ${file.path} for viewing.` }], 'host');
    modal.show({ text: `The module opens ${file.name} for viewing.`, links: [{ label: `Open ${file.name}`, href: openedAddress(file.index, file.name) }] });
  }
}

async function loadScene() {
  const started = performance.now();
  (page.timeline ??= []).push(['fetch', started]);
  const loading = fetchScene();
  page.loading = loading;
  let json;
  try {
    json = await loading;
  } catch (error) {
    page.loading = null;
    status(`the scene could not be fetched: ${error.message}`, true);
    return;
  }
  if (page.loading !== loading) return;  // a newer fetch took over
  page.loading = null;
  const fetched = performance.now();
  page.scene = new SceneData(json);
  const read = performance.now();
  page.sequence = Math.max(page.sequence, json.sequence);
  $('scene-name').textContent = json.name;
  outliner.setScene(page.scene);
  const listed = performance.now();
  viewer.setScene(page.scene);
  showViewNotes();
  // Where the time of opening a scene goes, for whoever wonders.
  page.loadTimings = { fetch: fetched - started, read: read - fetched, outliner: listed - read, view: performance.now() - listed };
  const waiting = page.waiting;
  page.waiting = [];
  for (const update of waiting) apply(update);
}

function onState(state) {
  (page.timeline ??= []).push(['state', performance.now()]);
  page.state = state;
  showCommands(state.commands);
  showDialog(state.dialog, state.commands);
  showHistory(state.history);
  consolePane.clear();
  consolePane.add(state.console);
  page.report = state.report;
  showReport($('changes'), state.report);
  status('');
  // A page that connects again may have missed updates: it fetches the
  // scene afresh whenever it is not where the server is.
  const ready = !page.scene || page.scene.revision !== state.scene.revision || page.sequence !== state.sequence
    ? loadScene() : Promise.resolve();
  ready.then(() => {
    page.readyAt ??= performance.now();
    document.body.dataset.ready = 'true';
    window.dispatchEvent(new Event('hostemu-ready'));
  });
}

function onUpdate(update) {
  update.arrivedAt = performance.now();
  if (page.loading || !page.scene) {
    page.waiting.push(update);
    return;
  }
  apply(update);
}

function apply(update) {
  if (update.sequence <= page.sequence) return;  // the fetched scene has it already
  page.sequence = update.sequence;
  if (update.commands) {
    page.state.commands = update.commands;
    showCommands(update.commands);
  }
  if (update.dialog) page.state.dialog = update.dialog;
  if (update.dialog || update.commands) showDialog(page.state.dialog, page.state.commands);
  if (update.console) consolePane.add(update.console);
  if (update.history) showHistory(update.history);
  if (update.messageBoxes) for (const box of update.messageBoxes) modal.show({ text: box.text });
  if (update.opened) showOpened(update.opened);
  if (update.scene) {
    page.scene = null;
    page.report = null;
    showReport($('changes'), null);
    loadScene();
    return;
  }
  if (update.document) {
    page.scene.applyDiff(update.document, !!update.report);
    if (update.report) {
      page.report = update.report;
      showReport($('changes'), update.report);
    }
    outliner.refresh();
    viewer.update();
  }
  page.lastApplied = { sequence: update.sequence, at: performance.now(), arrivedAt: update.arrivedAt,
    action: update.action, serverMs: update.serverMs };
  window.dispatchEvent(new CustomEvent('hostemu-update', { detail: page.lastApplied }));
}

listen({
  state: onState,
  update: onUpdate,
  lost: (closed) => status(closed ? 'the server has stopped' : 'the connection to hostemu serve is lost; trying again…', true),
});

// The scene as it is now, in its own format: one file, or a .gltf and the
// buffers beside it.
$('download').addEventListener('click', async (event) => {
  event.preventDefault();
  let answer;
  try {
    answer = await prepareDownload();
  } catch (error) {
    answer = { ok: false, message: error.message };
  }
  if (!answer.ok) {
    status(`the scene could not be written: ${answer.message}`, true);
    return;
  }
  for (const name of answer.files) {
    const link = document.createElement('a');
    link.href = downloadAddress(answer.id, name);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
  }
});
$('undo').addEventListener('click', () => perform({ kind: 'undo' }));
$('redo').addEventListener('click', () => perform({ kind: 'redo' }));
$('ghost').addEventListener('change', () => viewer.setGhost($('ghost').checked));
$('frame').addEventListener('click', () => viewer.frame());
$('extensions-button').addEventListener('click', (event) => {
  event.stopPropagation();
  $('extensions-list').hidden = !$('extensions-list').hidden;
});
document.addEventListener('click', () => { $('extensions-list').hidden = true; });
// A scene from disk: one file, or a .gltf picked with the buffers and
// images it names; the server finds which is the scene.
$('open-file').addEventListener('change', async () => {
  const files = [...$('open-file').files];
  $('open-file').value = '';
  if (files.length === 0) return;
  const names = files.map((file) => file.name).join(', ');
  status(`opening ${names}…`);
  try {
    const answer = await uploadScene(files);
    if (!answer.ok) {
      status(answer.message, true);
      consolePane.add([{ text: answer.message }], 'bad');
    } else if (answer.message) {
      status(answer.message);
      consolePane.add([{ text: answer.message }], 'host');
    } else {
      status(`opened ${names}`);
    }
  } catch (error) {
    status(error.message, true);
  }
});
document.addEventListener('keydown', (event) => {
  if (event.target.closest('input, select, textarea')) return;
  const mod = event.ctrlKey || event.metaKey;
  if (mod && event.key.toLowerCase() === 'z' && !event.shiftKey) { event.preventDefault(); perform({ kind: 'undo' }); }
  if (mod && (event.key.toLowerCase() === 'y' || (event.key.toLowerCase() === 'z' && event.shiftKey))) { event.preventDefault(); perform({ kind: 'redo' }); }
});
