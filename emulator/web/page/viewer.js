// The scene in 3D with three.js: every object at its place in the hierarchy
// with its position, rotation (in the scene's Euler order, R = Rz·Ry·Rx
// unless a glTF scene was read with another) and scale. Null objects are
// small axis crosses and point objects their points with their bounding box,
// or, for a mesh of a glTF file, its faces with the box; each kind is drawn
// in one draw call however many objects there are; a ground grid spaced by
// the position step; orbit, pan and zoom. Selected objects are yellow, those
// the last change changed orange; the state before that change can be drawn
// as a ghost (a mesh as its points).

import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { VALUES_PER_OBJECT } from './scene_data.js';

const BACKGROUND = 0x1c1c1c;
const PICK_PIXELS = 12;
const MAX_GRID_LINES = 40;  // each way from the centre
// Above this many null objects the view times a frame of crosses: where the
// browser draws them in software (no GPU), a hundred thousand crosses take
// seconds a frame, and the nulls are drawn as dots instead, one vertex each.
const CROSSES_TIMED_FROM = 10000;
const SLOWEST_FRAME_MS = 200;

const VERTEX = `
attribute vec4 iM0;
attribute vec4 iM1;
attribute vec4 iM2;
attribute vec4 iM3;
attribute float iState;
attribute vec3 baseColor;
uniform float size;
uniform float ghost;
varying vec3 vColor;
void main() {
  vec3 color = baseColor;
  if (iState > 1.5) color = vec3(0.94, 0.63, 0.19);
  if (mod(iState, 2.0) > 0.5) color = vec3(0.96, 0.88, 0.31);
  if (ghost > 0.5) color = vec3(0.45, 0.8, 1.0);
  vColor = color;
  mat4 world = mat4(iM0, iM1, iM2, iM3);
  gl_Position = projectionMatrix * viewMatrix * world * vec4(position * size, 1.0);
}`;

const FRAGMENT = `
uniform float opacity;
varying vec3 vColor;
void main() {
  gl_FragColor = vec4(vColor, opacity);
}`;

// A cross of three axes, red, green and blue, one unit each way.
const CROSS = {
  positions: [-1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, -1, 0, 0, 1],
  colors: [0.9, 0.3, 0.3, 0.9, 0.3, 0.3, 0.4, 0.85, 0.4, 0.4, 0.85, 0.4, 0.35, 0.55, 1, 0.35, 0.55, 1],
};

// The twelve edges of the unit cube [0, 1]^3.
function cubeEdges() {
  const corners = [];
  for (let k = 0; k < 8; ++k) corners.push([k & 1, (k >> 1) & 1, (k >> 2) & 1]);
  const positions = [];
  for (let a = 0; a < 8; ++a) {
    for (let b = a + 1; b < 8; ++b) {
      const differ = corners[a].reduce((n, v, axis) => n + (v !== corners[b][axis] ? 1 : 0), 0);
      if (differ === 1) positions.push(...corners[a], ...corners[b]);
    }
  }
  return { positions, colors: new Array(positions.length).fill(0.72) };
}

const STATE_SELECTED = 1;
const STATE_CHANGED = 2;

const SELECTED_COLOR = [0.96, 0.88, 0.31];
const CHANGED_COLOR = [0.94, 0.63, 0.19];
const MESH_COLOR = [0.7, 0.72, 0.76];
// A mesh whose points the host does not hand out, in the tint of such points.
const LOCKED_MESH_COLOR = [0.55, 0.57, 0.72];

// One kind of object drawn as instances of a small line figure.
class InstancedFigure {
  constructor(figure, ghost) {
    this.figure = figure;
    this.material = new THREE.ShaderMaterial({
      vertexShader: VERTEX,
      fragmentShader: FRAGMENT,
      uniforms: { size: { value: 1 }, ghost: { value: ghost ? 1 : 0 }, opacity: { value: ghost ? 0.6 : 1 } },
      transparent: ghost,
      depthWrite: !ghost,
    });
    this.lines = new THREE.LineSegments(new THREE.InstancedBufferGeometry(), this.material);
    this.lines.frustumCulled = false;  // the instances are placed by the shader
    this.capacity = -1;
    this.resize(0);
  }

  // Room for count instances. A geometry keeps the instance count its
  // buffers had when first drawn, so more room is a new geometry.
  resize(count) {
    this.count = count;
    if (count > this.capacity) {
      this.capacity = Math.max(count, 1);
      this.matrices = new Float32Array(this.capacity * 16);
      this.states = new Float32Array(this.capacity);
      const geometry = new THREE.InstancedBufferGeometry();
      geometry.setAttribute('position', new THREE.Float32BufferAttribute(this.figure.positions, 3));
      geometry.setAttribute('baseColor', new THREE.Float32BufferAttribute(this.figure.colors, 3));
      const interleaved = new THREE.InstancedInterleavedBuffer(this.matrices, 16);
      for (let column = 0; column < 4; ++column) {
        geometry.setAttribute(`iM${column}`, new THREE.InterleavedBufferAttribute(interleaved, 4, column * 4));
      }
      geometry.setAttribute('iState', new THREE.InstancedBufferAttribute(this.states, 1));
      this.lines.geometry.dispose();
      this.lines.geometry = geometry;
    }
    this.lines.geometry.instanceCount = count;
  }

  changed() {
    this.lines.geometry.getAttribute('iM0').data.needsUpdate = true;
    this.lines.geometry.getAttribute('iState').needsUpdate = true;
  }
}

export class Viewer {
  // onPick(index or -1, adding) when the person clicks in the view.
  constructor(container, onPick) {
    this.container = container;
    this.onPick = onPick;
    this.data = null;
    this.gridStep = 1;
    this.showGhost = false;
    this.ok = true;
    try {
      this.renderer = new THREE.WebGLRenderer({ antialias: false, preserveDrawingBuffer: true });
    } catch (error) {
      this.ok = false;
      const message = document.createElement('div');
      message.className = 'view-message';
      message.textContent = `The 3D view needs WebGL, which this browser does not offer here (${error.message}).`;
      container.append(message);
      return;
    }
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.renderer.setClearColor(BACKGROUND);
    container.append(this.renderer.domElement);
    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(45, 1, 0.01, 1e5);
    this.camera.position.set(8, 6, 10);
    this.controls = new OrbitControls(this.camera, this.renderer.domElement);
    this.controls.addEventListener('change', () => this.requestRender());

    this.nulls = new InstancedFigure(CROSS, false);
    this.boxes = new InstancedFigure(cubeEdges(), false);
    this.ghostNulls = new InstancedFigure(CROSS, true);
    this.ghostBoxes = new InstancedFigure(cubeEdges(), true);
    this.points = this.makePoints(false);
    this.ghostPoints = this.makePoints(true);
    // Meshes lit from the camera and the sky, faces seen from both sides (a
    // glTF mesh may be open, a negative scale turns it inside out), drawn a
    // little behind the lines of their boxes.
    this.meshes = new THREE.Mesh(new THREE.BufferGeometry(), new THREE.MeshLambertMaterial({
      vertexColors: true, side: THREE.DoubleSide, flatShading: true,
      polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
    }));
    this.meshes.frustumCulled = false;
    const light = new THREE.DirectionalLight(0xffffff, 1.6);
    light.position.set(0.4, 0.6, 0);
    light.target.position.set(0, 0, -1);
    this.camera.add(light, light.target);
    this.scene.add(this.camera, new THREE.HemisphereLight(0xffffff, 0x404040, 1.4));
    this.dots = this.makePoints(false);
    this.dots.material.size = 2;
    this.ghostDots = this.makePoints(true);
    this.nullStyle = 'crosses';
    this.grid = new THREE.LineSegments(new THREE.BufferGeometry(),
      new THREE.LineBasicMaterial({ vertexColors: true }));
    this.scene.add(this.grid, this.nulls.lines, this.boxes.lines, this.points, this.meshes, this.dots,
      this.ghostNulls.lines, this.ghostBoxes.lines, this.ghostPoints, this.ghostDots);

    new ResizeObserver(() => this.resize()).observe(container);
    this.resize();
    this.listenForPicks();
  }

  makePoints(ghost) {
    const geometry = new THREE.BufferGeometry();
    const material = new THREE.PointsMaterial({
      size: ghost ? 2 : 3, sizeAttenuation: false, vertexColors: !ghost,
      color: ghost ? 0x73ccff : 0xffffff, transparent: ghost, opacity: ghost ? 0.6 : 1,
    });
    const points = new THREE.Points(geometry, material);
    points.frustumCulled = false;
    return points;
  }

  resize() {
    const width = Math.max(1, this.container.clientWidth);
    const height = Math.max(1, this.container.clientHeight);
    this.renderer.setSize(width, height, false);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
    this.requestRender();
  }

  requestRender() {
    if (this.renderPending) return;
    this.renderPending = true;
    requestAnimationFrame(() => this.renderNow());
  }

  renderNow() {
    this.renderPending = false;
    if (this.ok) this.renderer.render(this.scene, this.camera);
  }

  // A new scene: everything is laid out afresh and framed.
  setScene(data) {
    if (!this.ok) return;
    this.data = data;
    this.nullSlots = [];
    this.boxSlots = [];
    for (let i = 0; i < data.count; ++i) {
      if (!data.isPoint[i]) this.nullSlots.push(i);
    }
    this.world = new Float64Array(data.count * 16);
    this.layoutBoxes();
    this.nullStyle = 'crosses';
    this.update(false);
    this.frame(false);
    this.chooseNullStyle();
    this.renderNow();
  }

  // Crosses where the browser draws them fast enough, else dots: a frame of
  // some of them is timed (readPixels waits for it) and the whole reckoned.
  chooseNullStyle() {
    const count = this.nullSlots.length;
    if (count < CROSSES_TIMED_FROM) return;
    const gl = this.renderer.getContext();
    const pixel = new Uint8Array(4);
    this.nulls.lines.geometry.instanceCount = CROSSES_TIMED_FROM;
    this.renderer.render(this.scene, this.camera);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const started = performance.now();
    this.renderer.render(this.scene, this.camera);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    const reckoned = (performance.now() - started) * count / CROSSES_TIMED_FROM;
    this.nulls.lines.geometry.instanceCount = count;
    this.crossFrameMs = reckoned;
    if (reckoned > SLOWEST_FRAME_MS) {
      this.nullStyle = 'dots';
      this.update(false);
    }
  }

  // Where each object's points lie in the one geometry of all points, or,
  // for a mesh, in the one geometry of all meshes, with its faces.
  layoutBoxes() {
    this.boxSlots = [...this.data.boxes.keys()].sort((a, b) => a - b);
    let total = 0;
    let meshVertices = 0;
    let meshIndices = 0;
    this.pointOffsets = new Map();
    this.meshOffsets = new Map();
    for (const [i, points] of this.data.points) {
      const faces = this.data.faces.get(i);
      if (faces) {
        this.meshOffsets.set(i, meshVertices);
        meshVertices += points.length / 3;
        meshIndices += faces.length;
      } else {
        this.pointOffsets.set(i, total);
        total += points.length / 3;
      }
    }
    const geometry = this.points.geometry;
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(total * 3), 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(total * 3), 3));
    this.pointTotal = total;

    const indices = new Uint32Array(meshIndices);
    let at = 0;
    for (const [i, offset] of this.meshOffsets) {
      for (const k of this.data.faces.get(i)) indices[at++] = k + offset;
    }
    this.meshes.geometry.dispose();
    this.meshes.geometry = new THREE.BufferGeometry();
    this.meshes.geometry.setIndex(new THREE.BufferAttribute(indices, 1));
    this.meshes.geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(meshVertices * 3), 3));
    this.meshes.geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(meshVertices * 3), 3));
    this.meshes.visible = meshIndices > 0;
    this.triangleTotal = meshIndices / 3;
  }

  // Recomputes every object's place from the values and redraws.
  update(render = true) {
    if (!this.ok || !this.data) return;
    const data = this.data;
    if ([...data.points.keys()].some((i) => !this.pointOffsets.has(i) && !this.meshOffsets.has(i)) ||
        data.boxes.size !== this.boxSlots.length) {
      this.layoutBoxes();
    }
    computeWorld(data, data.values, this.world);
    const crosses = this.nullStyle === 'crosses';
    this.nulls.lines.visible = crosses;
    this.dots.visible = !crosses;
    if (crosses) this.fillNulls(this.nulls, this.nullSlots, this.world, true);
    else this.fillDots(this.dots, this.nullSlots, this.world, true);
    this.fillBoxes(this.boxes, this.boxSlots, this.world, data.boxes, true);
    this.fillPoints();
    this.fillMeshes();
    this.updateGhost();
    if (render) this.renderNow();
  }

  fillDots(points, slots, world, withState) {
    const positions = new Float32Array(slots.length * 3);
    const colors = new Float32Array(slots.length * 3);
    for (let k = 0; k < slots.length; ++k) {
      const i = slots[k];
      positions[3 * k] = world[i * 16 + 12];
      positions[3 * k + 1] = world[i * 16 + 13];
      positions[3 * k + 2] = world[i * 16 + 14];
      const state = withState ? this.stateOf(i) : 0;
      colors.set(state & STATE_SELECTED ? [0.96, 0.88, 0.31] : state & STATE_CHANGED ? [0.94, 0.63, 0.19] : [0.6, 0.75, 0.95], 3 * k);
    }
    points.geometry.dispose();
    points.geometry = new THREE.BufferGeometry();
    points.geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    points.geometry.setAttribute('color', new THREE.BufferAttribute(colors, 3));
  }

  stateOf(i) {
    return (this.data.selected[i] ? STATE_SELECTED : 0) | (this.data.changed[i] ? STATE_CHANGED : 0);
  }

  fillNulls(figure, slots, world, withState) {
    figure.resize(slots.length);
    for (let k = 0; k < slots.length; ++k) {
      const i = slots[k];
      for (let e = 0; e < 16; ++e) figure.matrices[k * 16 + e] = world[i * 16 + e];
      figure.states[k] = withState ? this.stateOf(i) : 0;
    }
    figure.material.uniforms.size.value = this.crossSize || 0.25;
    figure.changed();
  }

  fillBoxes(figure, slots, world, boxes, withState) {
    figure.resize(slots.length);
    const box = new THREE.Matrix4();
    const placed = new THREE.Matrix4();
    const objectWorld = new THREE.Matrix4();
    for (let k = 0; k < slots.length; ++k) {
      const i = slots[k];
      const b = boxes.get(i);
      box.makeScale(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
      box.setPosition(b[0], b[1], b[2]);
      objectWorld.fromArray(world, i * 16);
      placed.multiplyMatrices(objectWorld, box);
      figure.matrices.set(placed.elements, k * 16);
      figure.states[k] = withState ? this.stateOf(i) : 0;
    }
    figure.changed();
  }

  fillPoints() {
    const data = this.data;
    this.placePoints(this.points.geometry, this.pointOffsets, (i) => data.locked[i] ? [0.55, 0.55, 0.7] : [0.85, 0.85, 0.85]);
    this.points.geometry.setDrawRange(0, this.pointTotal);
  }

  // The meshes' corners are their objects' points where they are now: the
  // faces follow a Round or an Undo as the points do.
  fillMeshes() {
    const data = this.data;
    this.placePoints(this.meshes.geometry, this.meshOffsets, (i) => data.locked[i] ? LOCKED_MESH_COLOR : MESH_COLOR);
  }

  // Puts the points of the objects of offsets into geometry, in world space,
  // coloured by the objects' state.
  placePoints(geometry, offsets, baseColor) {
    const data = this.data;
    const positions = geometry.getAttribute('position');
    const colors = geometry.getAttribute('color');
    const m = new THREE.Matrix4();
    const p = new THREE.Vector3();
    for (const [i, offset] of offsets) {
      const points = data.points.get(i);
      m.fromArray(this.world, i * 16);
      const state = this.stateOf(i);
      const color = state & STATE_SELECTED ? SELECTED_COLOR : state & STATE_CHANGED ? CHANGED_COLOR : baseColor(i);
      for (let k = 0; k < points.length / 3; ++k) {
        p.set(points[3 * k], points[3 * k + 1], points[3 * k + 2]).applyMatrix4(m);
        positions.array[(offset + k) * 3] = p.x;
        positions.array[(offset + k) * 3 + 1] = p.y;
        positions.array[(offset + k) * 3 + 2] = p.z;
        colors.array.set(color, (offset + k) * 3);
      }
    }
    positions.needsUpdate = true;
    colors.needsUpdate = true;
  }

  setGhost(show) {
    this.showGhost = show;
    if (!this.ok) return;
    this.updateGhost();
    this.renderNow();
  }

  // The objects the last change changed, as they were before it.
  updateGhost() {
    const data = this.data;
    const visible = this.showGhost && data && data.previous;
    this.ghostBoxes.lines.visible = this.ghostPoints.visible = !!visible;
    this.ghostNulls.lines.visible = !!visible && this.nullStyle === 'crosses';
    this.ghostDots.visible = !!visible && this.nullStyle === 'dots';
    if (!visible) return;
    const before = new Float64Array(data.count * 16);
    computeWorld(data, data.previous, before);
    const changed = (i) => data.changed[i] === 1;
    if (this.nullStyle === 'crosses') this.fillNulls(this.ghostNulls, this.nullSlots.filter(changed), before, false);
    else this.fillDots(this.ghostDots, this.nullSlots.filter(changed), before, false);
    const boxes = new Map(data.boxes);
    for (const [i, box] of data.previousBoxes) boxes.set(i, box);
    this.fillBoxes(this.ghostBoxes, this.boxSlots.filter(changed), before, boxes, false);
    const ghost = [];
    const m = new THREE.Matrix4();
    const p = new THREE.Vector3();
    for (const [i, current] of data.points) {
      if (!changed(i)) continue;
      const points = data.previousPoints.get(i) || current;
      m.fromArray(before, i * 16);
      for (let k = 0; k < points.length / 3; ++k) {
        p.set(points[3 * k], points[3 * k + 1], points[3 * k + 2]).applyMatrix4(m);
        ghost.push(p.x, p.y, p.z);
      }
    }
    this.ghostPoints.geometry.setAttribute('position', new THREE.Float32BufferAttribute(ghost, 3));
  }

  // The grid lies in the ground plane (y = 0), one line each step.
  setGridStep(step) {
    if (!(step > 0) || !Number.isFinite(step)) step = 1;
    this.gridStep = step;
    if (this.ok) this.buildGrid();
  }

  buildGrid() {
    const reach = Math.max(this.sceneRadius || 5, 5 * this.gridStep);
    let spacing = this.gridStep;
    let every = 1;
    if (reach / spacing > MAX_GRID_LINES) {
      every = Math.ceil(reach / spacing / MAX_GRID_LINES);
      spacing *= every;
    }
    const n = Math.ceil(reach / spacing);
    // Centred under the scene, on a line of the grid.
    const cx = Math.round((this.sceneCenter?.x || 0) / spacing) * spacing;
    const cz = Math.round((this.sceneCenter?.z || 0) / spacing) * spacing;
    const positions = [];
    const colors = [];
    const line = (a, b, color) => { positions.push(...a, ...b); colors.push(...color, ...color); };
    const minor = [0.2, 0.2, 0.2];
    for (let k = -n; k <= n; ++k) {
      const x = cx + k * spacing;
      const z = cz + k * spacing;
      line([x, 0, cz - n * spacing], [x, 0, cz + n * spacing], x === 0 ? [0.25, 0.3, 0.55] : minor);
      line([cx - n * spacing, 0, z], [cx + n * spacing, 0, z], z === 0 ? [0.55, 0.25, 0.25] : minor);
    }
    this.grid.geometry.dispose();
    this.grid.geometry = new THREE.BufferGeometry();
    this.grid.geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
    this.grid.geometry.setAttribute('color', new THREE.Float32BufferAttribute(colors, 3));
    this.gridLabel = every === 1 ? `grid ${formatStep(this.gridStep)}` :
      `grid ${formatStep(spacing)} (every ${every} steps of ${formatStep(this.gridStep)})`;
    this.requestRender();
  }

  // Every object in view.
  frame(render = true) {
    if (!this.ok || !this.data) return;
    const bounds = new THREE.Box3();
    const p = new THREE.Vector3();
    const m = new THREE.Matrix4();
    for (let i = 0; i < this.data.count; ++i) {
      p.set(this.world[i * 16 + 12], this.world[i * 16 + 13], this.world[i * 16 + 14]);
      if (Number.isFinite(p.x + p.y + p.z)) bounds.expandByPoint(p);
    }
    for (const [i, b] of this.data.boxes) {
      m.fromArray(this.world, i * 16);
      for (let k = 0; k < 8; ++k) {
        p.set(k & 1 ? b[3] : b[0], k & 2 ? b[4] : b[1], k & 4 ? b[5] : b[2]).applyMatrix4(m);
        if (Number.isFinite(p.x + p.y + p.z)) bounds.expandByPoint(p);
      }
    }
    if (bounds.isEmpty()) bounds.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
    const sphere = bounds.getBoundingSphere(new THREE.Sphere());
    const radius = Math.max(sphere.radius, 0.5);
    this.sceneRadius = radius * 1.1;
    this.sceneCenter = sphere.center.clone();
    this.crossSize = Math.min(Math.max(radius / 40, 0.05), 50);
    this.nulls.material.uniforms.size.value = this.crossSize;
    this.ghostNulls.material.uniforms.size.value = this.crossSize;
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(this.camera.fov / 2)) * 1.05;
    const direction = new THREE.Vector3(0.55, 0.45, 0.7).normalize();
    this.camera.near = Math.max(distance / 1000, 1e-4);
    this.camera.far = distance * 100;
    this.camera.position.copy(sphere.center).addScaledVector(direction, distance);
    this.camera.updateProjectionMatrix();
    this.controls.target.copy(sphere.center);
    this.controls.update();
    this.buildGrid();
    if (render) this.renderNow();
  }

  listenForPicks() {
    const canvas = this.renderer.domElement;
    let down = null;
    canvas.addEventListener('pointerdown', (event) => { down = { x: event.clientX, y: event.clientY, button: event.button }; });
    canvas.addEventListener('pointerup', (event) => {
      if (!down || down.button !== 0) return;
      const moved = Math.hypot(event.clientX - down.x, event.clientY - down.y);
      down = null;
      if (moved > 4) return;
      const rect = canvas.getBoundingClientRect();
      this.onPick(this.pick(event.clientX - rect.left, event.clientY - rect.top), event.shiftKey);
    });
  }

  // The object under a point of the canvas: the nearest object whose place
  // (or box centre) lies within a few pixels, else the nearest box the ray
  // passes through; -1 for none.
  pick(x, y) {
    if (!this.data) return -1;
    const width = this.container.clientWidth;
    const height = this.container.clientHeight;
    const viewProjection = new THREE.Matrix4().multiplyMatrices(this.camera.projectionMatrix, this.camera.matrixWorldInverse);
    const p = new THREE.Vector3();
    const m = new THREE.Matrix4();
    let best = -1;
    let bestDistance = PICK_PIXELS;
    for (let i = 0; i < this.data.count; ++i) {
      const b = this.data.boxes.get(i);
      if (b) {
        m.fromArray(this.world, i * 16);
        p.set((b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2).applyMatrix4(m);
      } else {
        p.set(this.world[i * 16 + 12], this.world[i * 16 + 13], this.world[i * 16 + 14]);
      }
      p.applyMatrix4(viewProjection);
      if (!(p.z > -1 && p.z < 1)) continue;
      const distance = Math.hypot((p.x + 1) / 2 * width - x, (1 - p.y) / 2 * height - y);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best >= 0) return best;
    const ray = new THREE.Raycaster();
    ray.setFromCamera(new THREE.Vector2(x / width * 2 - 1, 1 - y / height * 2), this.camera);
    let nearest = Infinity;
    const local = new THREE.Ray();
    const inverse = new THREE.Matrix4();
    const hit = new THREE.Vector3();
    const box = new THREE.Box3();
    for (const [i, b] of this.data.boxes) {
      m.fromArray(this.world, i * 16);
      inverse.copy(m).invert();
      local.copy(ray.ray).applyMatrix4(inverse);
      box.min.set(b[0], b[1], b[2]);
      box.max.set(b[3], b[4], b[5]);
      if (!local.intersectBox(box, hit)) continue;
      const distance = hit.applyMatrix4(m).distanceTo(ray.ray.origin);
      if (distance < nearest) {
        nearest = distance;
        best = i;
      }
    }
    return best;
  }

  // The corners of object i's mesh as drawn, in world space (x, y, z each);
  // null when it is not drawn as a mesh.
  meshCorners(i) {
    const offset = this.meshOffsets?.get(i);
    if (offset === undefined) return null;
    const count = this.data.points.get(i).length / 3;
    return Array.from(this.meshes.geometry.getAttribute('position').array.subarray(offset * 3, (offset + count) * 3));
  }

  // Where object i is drawn: its world matrix (column-major, 16 numbers).
  worldMatrix(i) {
    return Array.from(this.world.subarray(i * 16, i * 16 + 16));
  }

  // Where object i (or its box's centre) is on the canvas, in CSS pixels.
  screenPosition(i) {
    const p = new THREE.Vector3();
    const b = this.data.boxes.get(i);
    if (b) p.set((b[0] + b[3]) / 2, (b[1] + b[4]) / 2, (b[2] + b[5]) / 2).applyMatrix4(new THREE.Matrix4().fromArray(this.world, i * 16));
    else p.set(this.world[i * 16 + 12], this.world[i * 16 + 13], this.world[i * 16 + 14]);
    p.project(this.camera);
    return { x: (p.x + 1) / 2 * this.container.clientWidth, y: (1 - p.y) / 2 * this.container.clientHeight };
  }

  // What the last frame drew: draw calls and the instances of each kind.
  drawn() {
    return {
      nullStyle: this.nullStyle,
      crossFrameMs: this.crossFrameMs,
      calls: this.renderer.info.render.calls,
      nullInstances: this.nullStyle === 'crosses' ? this.nulls.count : 0,
      nullDots: this.nullStyle === 'dots' ? this.nullSlots.length : 0,
      boxInstances: this.boxes.count,
      points: this.pointTotal,
      meshes: this.meshOffsets?.size ?? 0,
      triangles: this.triangleTotal,
      trianglesDrawn: this.renderer.info.render.triangles,
    };
  }
}

function formatStep(step) {
  return String(Number(step.toPrecision(6)));
}

// Each object's world matrix from its values and its parent's: parents come
// before their children in the scene's order.
function computeWorld(data, values, out) {
  const position = new THREE.Vector3();
  const scale = new THREE.Vector3();
  const order = data.threeEulerOrder;
  const euler = new THREE.Euler(0, 0, 0, order);
  const rotation = new THREE.Quaternion();
  const local = new THREE.Matrix4();
  const parent = new THREE.Matrix4();
  for (let i = 0; i < data.count; ++i) {
    const v = i * VALUES_PER_OBJECT;
    position.set(values[v], values[v + 1], values[v + 2]);
    euler.set(values[v + 3], values[v + 4], values[v + 5], order);
    rotation.setFromEuler(euler);
    scale.set(values[v + 6], values[v + 7], values[v + 8]);
    local.compose(position, rotation, scale);
    const p = data.parents[i];
    if (p >= 0) {
      parent.fromArray(out, p * 16);
      local.premultiply(parent);
    }
    local.toArray(out, i * 16);
  }
}
