// The console pane, the table of what the last change changed, and the
// modal boxes the module asks for.

const MAX_CONSOLE_LINES = 5000;

export class ConsolePane {
  constructor(container) {
    this.container = container;
  }

  clear() {
    this.container.replaceChildren();
  }

  // lines: [{text, file, line}]; kind: '' for the module's lines, 'host' or
  // 'bad' for what the page itself says.
  add(lines, kind = '') {
    const atEnd = this.container.scrollTop + this.container.clientHeight >= this.container.scrollHeight - 4;
    for (const line of lines) {
      const row = document.createElement('div');
      row.className = `line ${kind}`;
      row.textContent = line.text;
      if (line.file) {
        const where = document.createElement('span');
        where.className = 'where';
        where.textContent = `${line.file}:${line.line}`;
        row.append(where);
      }
      this.container.append(row);
    }
    while (this.container.childElementCount > MAX_CONSOLE_LINES) this.container.firstElementChild.remove();
    if (atEnd) this.container.scrollTop = this.container.scrollHeight;
  }
}

export function showReport(container, report) {
  container.replaceChildren();
  if (!report) {
    const hint = document.createElement('p');
    hint.className = 'hint';
    hint.textContent = 'Press Round: what it changed is listed here.';
    container.append(hint);
    return;
  }
  const summary = document.createElement('div');
  summary.className = 'summary';
  const title = document.createElement('strong');
  title.textContent = report.action;
  summary.append(title);
  for (const line of report.summary) {
    const div = document.createElement('div');
    div.textContent = line;
    summary.append(div);
  }
  container.append(summary);
  if (report.rows.length === 0) return;
  const table = document.createElement('table');
  table.className = 'change-table';
  const head = table.createTHead().insertRow();
  for (const label of ['object', 'value', 'before', 'after']) {
    const th = document.createElement('th');
    th.textContent = label;
    head.append(th);
  }
  const body = table.createTBody();
  let last = -1;
  for (const row of report.rows) {
    const tr = body.insertRow();
    tr.dataset.index = row.index;
    const cells = [row.index === last ? '' : row.object, row.value, row.before, row.changed ? row.after : '='];
    last = row.index;
    cells.forEach((text, k) => {
      const td = tr.insertCell();
      td.textContent = text;
      if (k === 3) td.className = `after ${row.changed ? 'changed' : 'same'}`;
    });
  }
  container.append(table);
  if (report.changedObjects > new Set(report.rows.map((r) => r.index)).size) {
    const more = document.createElement('p');
    more.className = 'hint';
    more.textContent = `The table lists the first ${new Set(report.rows.map((r) => r.index)).size} of ${report.changedObjects} changed objects.`;
    container.append(more);
  }
}

// Message boxes one after the other, each until the person closes it.
export class ModalBoxes {
  constructor() {
    this.backdrop = document.getElementById('modal');
    this.text = document.getElementById('modal-text');
    this.buttons = document.getElementById('modal-buttons');
    this.queue = [];
    document.addEventListener('keydown', (event) => {
      if (!this.backdrop.hidden && (event.key === 'Escape' || event.key === 'Enter')) this.next();
    });
  }

  // box: {text, links: [{label, href}]}
  show(box) {
    this.queue.push(box);
    if (this.backdrop.hidden) this.present();
  }

  present() {
    const box = this.queue[0];
    this.text.textContent = box.text;
    this.buttons.replaceChildren();
    for (const link of box.links || []) {
      const a = document.createElement('a');
      a.className = 'tool';
      a.href = link.href;
      a.target = '_blank';
      a.rel = 'noopener';
      a.textContent = link.label;
      a.addEventListener('click', () => this.next());
      this.buttons.append(a);
    }
    const ok = document.createElement('button');
    ok.id = 'modal-ok';
    ok.textContent = 'OK';
    ok.addEventListener('click', () => this.next());
    this.buttons.append(ok);
    this.backdrop.hidden = false;
    ok.focus();
  }

  next() {
    this.queue.shift();
    if (this.queue.length > 0) this.present();
    else this.backdrop.hidden = true;
  }
}
