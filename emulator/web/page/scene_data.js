// The document as the page holds it: the object tree, each object's values
// (position, rotation in radians, scale: nine numbers, exactly the host's
// doubles), the selection, the points and their boxes, the faces of meshes
// from a glTF file (triangles as indices into their points), and what the
// last change of values changed, with the values from before it.

// The host's NaN and infinities travel as strings; finite numbers as JSON
// numbers that read back to the same bits.
export function num(value) {
  return typeof value === 'string' ? Number(value) : value;
}

export const VALUES_PER_OBJECT = 9;

export class SceneData {
  constructor(json) {
    this.revision = json.revision;
    this.sequence = json.sequence;
    this.name = json.name;
    const count = json.objects.length;
    this.count = count;
    this.names = new Array(count);
    this.parents = new Int32Array(count);
    this.isPoint = new Uint8Array(count);
    this.locked = new Uint8Array(count);
    this.pointCounts = new Uint32Array(count);
    this.depth = new Uint16Array(count);
    this.childCount = new Uint32Array(count);
    for (let i = 0; i < count; ++i) {
      const o = json.objects[i];
      this.names[i] = o.name;
      this.parents[i] = o.parent;
      this.isPoint[i] = o.kind === 'point' ? 1 : 0;
      this.locked[i] = o.locked ? 1 : 0;
      this.pointCounts[i] = o.pointCount || 0;
      if (o.parent >= 0) {
        this.depth[i] = this.depth[o.parent] + 1;
        this.childCount[o.parent] += 1;
      }
    }
    this.values = new Float64Array(count * VALUES_PER_OBJECT);
    for (const row of json.values) this.setValues(this.values, row);
    this.selected = new Uint8Array(count);
    for (const i of json.selected) this.selected[i] = 1;
    this.boxes = new Map();
    for (const [i, box] of json.boxes) this.boxes.set(i, Float64Array.from(box, num));
    this.points = new Map();
    for (const [i, points] of json.points) this.points.set(i, Float64Array.from(points, num));
    // Faces never change; their points do, and the faces follow them.
    this.faces = new Map();
    for (const [i, triangles] of json.faces || []) {
      const points = this.points.get(i);
      const indices = Uint32Array.from(triangles);
      if (points && indices.every((k) => k < points.length / 3)) this.faces.set(i, indices);
    }
    // The three angles turn about fixed axes in this order (xyz: R = Rz·Ry·Rx);
    // three.js names the same rotation by the axes the other way round.
    this.eulerOrder = json.eulerOrder || 'xyz';
    this.threeEulerOrder = [...this.eulerOrder.toUpperCase()].reverse().join('');
    this.changed = new Uint8Array(count);
    this.previous = null;         // values before the last change
    this.previousPoints = new Map();
    this.previousBoxes = new Map();
  }

  setValues(target, row) {
    const base = row[0] * VALUES_PER_OBJECT;
    for (let k = 0; k < VALUES_PER_OBJECT; ++k) target[base + k] = num(row[k + 1]);
  }

  // The values of object i: {position, rotation, scale}, each [x, y, z].
  valuesOf(i) {
    const v = this.values.subarray(i * VALUES_PER_OBJECT, (i + 1) * VALUES_PER_OBJECT);
    return { position: [v[0], v[1], v[2]], rotation: [v[3], v[4], v[5]], scale: [v[6], v[7], v[8]] };
  }

  indexOf(name) {
    return this.names.indexOf(name);
  }

  // Applies the "document" part of an update. A change of values (one that
  // comes with a report) keeps what it replaced, for the ghost. Answers the
  // indices whose values changed.
  applyDiff(diff, isChange) {
    const changedIndices = diff.values.map((row) => row[0]);
    if (isChange) {
      this.previous = this.values.slice();
      this.previousPoints = new Map();
      this.previousBoxes = new Map();
      this.changed.fill(0);
      for (const i of changedIndices) this.changed[i] = 1;
    }
    for (const [i] of diff.points) {
      if (isChange && this.points.has(i)) this.previousPoints.set(i, this.points.get(i));
    }
    for (const [i] of diff.boxes) {
      if (isChange && this.boxes.has(i)) this.previousBoxes.set(i, this.boxes.get(i));
    }
    for (const row of diff.values) this.setValues(this.values, row);
    for (const [i, box] of diff.boxes) this.boxes.set(i, Float64Array.from(box, num));
    for (const [i, points] of diff.points) this.points.set(i, Float64Array.from(points, num));
    if (diff.selected) {
      this.selected.fill(0);
      for (const i of diff.selected) this.selected[i] = 1;
    }
    return changedIndices;
  }

  selection() {
    const out = [];
    for (let i = 0; i < this.count; ++i) if (this.selected[i]) out.push(i);
    return out;
  }
}
