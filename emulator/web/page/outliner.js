// The object tree as a list, one row per object under an open parent. Only
// the rows in sight are made, so a scene of a hundred thousand objects
// scrolls as lightly as one of ten.

const ROW = 22;
const SPARE_ROWS = 8;
// Above this many objects only the top level starts open.
const OPEN_ALL_UP_TO = 5000;

export class Outliner {
  // onSelect(index, adding) when the person clicks a row.
  constructor(container, onSelect) {
    this.container = container;
    this.onSelect = onSelect;
    this.data = null;
    this.spacer = document.createElement('div');
    this.container.append(this.spacer);
    this.rows = new Map();  // index in the visible list -> row element
    this.container.addEventListener('scroll', () => this.draw());
    new ResizeObserver(() => this.draw()).observe(this.container);
    this.container.addEventListener('click', (event) => {
      const row = event.target.closest('.row');
      if (!row) {
        if (event.target === this.container || event.target === this.spacer) this.onSelect(-1, event.shiftKey);
        return;
      }
      const index = Number(row.dataset.index);
      if (event.target.classList.contains('toggle') && this.data.childCount[index] > 0) {
        if (this.closed.has(index)) this.closed.delete(index); else this.closed.add(index);
        this.layout();
        return;
      }
      this.onSelect(index, event.shiftKey);
    });
  }

  setScene(data) {
    this.data = data;
    this.closed = new Set();
    if (data.count > OPEN_ALL_UP_TO) {
      for (let i = 0; i < data.count; ++i) if (data.childCount[i] > 0) this.closed.add(i);
    }
    this.layout();
  }

  // The visible objects: each under parents that are all open.
  layout() {
    const data = this.data;
    this.visible = [];
    for (let i = 0; i < data.count;) {
      this.visible.push(i);
      if (this.closed.has(i)) {
        // Skip the subtree: it ends where the depth comes back to this one's.
        let next = i + 1;
        while (next < data.count && data.depth[next] > data.depth[i]) ++next;
        i = next;
      } else {
        ++i;
      }
    }
    this.spacer.style.height = `${this.visible.length * ROW}px`;
    for (const row of this.rows.values()) row.remove();
    this.rows.clear();
    this.draw();
  }

  draw() {
    if (!this.data) return;
    const first = Math.max(0, Math.floor(this.container.scrollTop / ROW) - SPARE_ROWS);
    const last = Math.min(this.visible.length, Math.ceil((this.container.scrollTop + this.container.clientHeight) / ROW) + SPARE_ROWS);
    for (const [k, row] of this.rows) {
      if (k < first || k >= last) {
        row.remove();
        this.rows.delete(k);
      }
    }
    for (let k = first; k < last; ++k) {
      let row = this.rows.get(k);
      if (!row) {
        row = this.makeRow(this.visible[k]);
        row.style.top = `${k * ROW}px`;
        this.container.append(row);
        this.rows.set(k, row);
      }
      this.mark(row);
    }
  }

  makeRow(i) {
    const data = this.data;
    const row = document.createElement('div');
    row.className = 'row';
    row.dataset.index = i;
    row.style.paddingLeft = `${4 + data.depth[i] * 14}px`;
    const toggle = document.createElement('span');
    toggle.className = 'toggle';
    toggle.textContent = data.childCount[i] > 0 ? (this.closed.has(i) ? '▸' : '▾') : '';
    const icon = document.createElement('span');
    icon.className = 'icon';
    icon.textContent = data.isPoint[i] ? '▣' : '✛';
    icon.title = data.isPoint[i] ? `point object, ${data.pointCounts[i]} points${data.locked[i] ? ' (not handed out)' : ''}` : 'null object';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = data.names[i];
    row.append(toggle, icon, name);
    return row;
  }

  mark(row) {
    const i = Number(row.dataset.index);
    row.classList.toggle('selected', this.data.selected[i] === 1);
    row.classList.toggle('changed', this.data.changed[i] === 1);
  }

  // Selection or changes moved: the rows in sight are marked again.
  refresh() {
    for (const row of this.rows.values()) this.mark(row);
  }
}
