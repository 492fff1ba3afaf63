// A scene of 100,000 null objects in the page: drawn with instancing (a few
// draw calls, not one an object), and a Round of all of them reaching the
// page; a glTF mesh as large as the page is sent, drawn with its faces, and
// a Round of its size reaching the page. The times are printed as figures;
// no test fails on a time.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Server, endAll, gadget, invokeCommand, launchBrowser, openPage, scratchFolder, timedClick } from './support.mjs';

const COUNT = 100000;

// Nulls a little off a grid of 1, on a square of side 316.
function nullScene(file) {
  const side = Math.ceil(Math.sqrt(COUNT));
  const objects = [];
  for (let k = 0; k < COUNT; ++k) {
    const x = (k % side) + 0.3;
    const z = Math.floor(k / side) - 0.2;
    objects.push(`{"name":"Null ${k}","type":"null","position":[${x},0.1,${z}]}`);
  }
  writeFileSync(file, `{"objects":[${objects.join(',')}]}`);
}

describe('a scene of 100,000 null objects', () => {
  let scratch;
  let server;
  let browser;
  let page;

  before(async () => {
    scratch = scratchFolder();
    const scene = path.join(scratch, 'nulls.json');
    nullScene(scene);
    server = await Server.start([scene]);
    browser = await launchBrowser();
    page = await openPage(browser, server.address);
    console.log(`page load: ready ${page.readyMs.toFixed(0)} ms after the navigation began (${COUNT} null objects; ${page.loadMs} ms from the test's goto)`);
  });

  after(() => endAll({ browser, server, scratch }));

  test('is drawn in a few draw calls, and a Round of every object reaches the page', async () => {
    // Instanced crosses, or where the browser draws in software too slowly
    // for that, one cloud of dots; never a draw call an object.
    const drawn = await page.evaluate(() => hostemu.viewer.drawn());
    assert.equal(drawn.nullInstances + drawn.nullDots, COUNT);
    assert.ok(drawn.calls < 20, `${drawn.calls} draw calls for ${COUNT} objects`);
    console.log(`3D view: ${COUNT} nulls as ${drawn.nullStyle} in ${drawn.calls} draw calls` +
      (drawn.crossFrameMs ? ` (a frame of instanced crosses reckoned at ${drawn.crossFrameMs.toFixed(0)} ms here)` : ''));

    await invokeCommand(page);
    await page.selectOption(gadget(1003), '2');  // All Objects
    await page.waitForFunction(() => hostemu.lastApplied?.action === 'set 1003 2');
    const round = await timedClick(page, 'button[data-gadget-id="1001"]', 'press 1001');
    console.log(`round on ${COUNT} null objects: the page showed the change ${round.ms.toFixed(0)} ms after the ` +
      `click (the update arrived after ${round.arrivedMs.toFixed(0)} ms; the server took ${round.serverMs.toFixed(0)} ms)`);
    const moved = await page.evaluate(() => {
      const s = hostemu.scene;
      let onGrid = 0;
      for (let i = 0; i < s.count; ++i) {
        const v = s.valuesOf(i).position;
        if (v.every((x) => Number.isInteger(x))) ++onGrid;
      }
      return { onGrid, changed: s.changed.reduce((n, c) => n + c, 0) };
    });
    assert.deepEqual(moved, { onGrid: COUNT, changed: COUNT });
    assert.match(await page.textContent('#changes .summary'), /100000 of 100000 objects visited/);
    // Still usable: the outliner scrolls to the last object.
    await page.evaluate(() => { const o = document.querySelector('#outliner'); o.scrollTop = o.scrollHeight; });
    await page.waitForSelector('.outliner .row:has-text("Null 99999")');
  });
});

// A grid of side × side points a little off whole units, two triangles a
// square, as one indexed mesh in a .glb.
const SIDE = 1000;

function gridGlb(file) {
  const points = new Float32Array(SIDE * SIDE * 3);
  for (let r = 0; r < SIDE; ++r) {
    for (let c = 0; c < SIDE; ++c) {
      points.set([c * 1.001 + 0.3, Math.sin(c / 40) * Math.cos(r / 40) * 3, r * 1.001 - 0.2], (r * SIDE + c) * 3);
    }
  }
  const indices = new Uint32Array((SIDE - 1) * (SIDE - 1) * 6);
  let at = 0;
  for (let r = 0; r + 1 < SIDE; ++r) {
    for (let c = 0; c + 1 < SIDE; ++c) {
      const k = r * SIDE + c;
      indices.set([k, k + SIDE, k + 1, k + 1, k + SIDE, k + SIDE + 1], at);
      at += 6;
    }
  }
  const low = [Infinity, Infinity, Infinity];
  const high = [-Infinity, -Infinity, -Infinity];
  for (let k = 0; k < points.length; ++k) {
    low[k % 3] = Math.min(low[k % 3], points[k]);
    high[k % 3] = Math.max(high[k % 3], points[k]);
  }
  const bin = Buffer.concat([Buffer.from(points.buffer), Buffer.from(indices.buffer)]);
  const json = {
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }],
    nodes: [{ name: 'Grid', mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: SIDE * SIDE, type: 'VEC3', min: low, max: high },
      { bufferView: 1, componentType: 5125, count: indices.length, type: 'SCALAR' },
    ],
    bufferViews: [
      { buffer: 0, byteOffset: 0, byteLength: points.byteLength, target: 34962 },
      { buffer: 0, byteOffset: points.byteLength, byteLength: indices.byteLength, target: 34963 },
    ],
    buffers: [{ byteLength: bin.length }],
  };
  let text = Buffer.from(JSON.stringify(json));
  text = Buffer.concat([text, Buffer.alloc((4 - text.length % 4) % 4, 0x20)]);
  const header = Buffer.alloc(12);
  header.writeUInt32LE(0x46546C67, 0);
  header.writeUInt32LE(2, 4);
  header.writeUInt32LE(12 + 8 + text.length + 8 + bin.length, 8);
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32LE(data.length, 0);
    head.writeUInt32LE(type, 4);
    return [head, data];
  };
  writeFileSync(file, Buffer.concat([header, ...chunk(0x4E4F534A, text), ...chunk(0x004E4942, bin)]));
  return indices.length / 3;
}

describe(`a glTF mesh of ${SIDE * SIDE} points`, () => {
  let scratch;
  let server;
  let browser;
  let page;
  let triangles;

  before(async () => {
    scratch = scratchFolder();
    const scene = path.join(scratch, 'grid.glb');
    triangles = gridGlb(scene);
    server = await Server.start([scene]);
    browser = await launchBrowser();
    page = await openPage(browser, server.address);
    console.log(`page load: ready ${page.readyMs.toFixed(0)} ms after the navigation began (a mesh of ${SIDE * SIDE} ` +
      `points and ${triangles} triangles; ${page.loadMs} ms from the test's goto; scene fetched in ` +
      `${(await page.evaluate(() => hostemu.loadTimings.fetch)).toFixed(0)} ms)`);
  });

  after(() => endAll({ browser, server, scratch }));

  test('is drawn with its faces, and a Round of its size reaches the page', async () => {
    const drawn = await page.evaluate(() => hostemu.viewer.drawn());
    assert.equal(drawn.meshes, 1);
    assert.equal(drawn.triangles, triangles);
    await invokeCommand(page);
    const round = await timedClick(page, 'button[data-gadget-id="1001"]', 'press 1001');
    console.log(`round on a mesh of ${SIDE * SIDE} points: the page showed the change ${round.ms.toFixed(0)} ms after ` +
      `the click (the update arrived after ${round.arrivedMs.toFixed(0)} ms; the server took ${round.serverMs.toFixed(0)} ms)`);
    const corner = await page.evaluate(() => hostemu.viewer.meshCorners(0).slice(-3));
    const point = await page.evaluate(() => Array.from(hostemu.scene.points.get(0).slice(-3)));
    assert.ok(corner.every((x, k) => Math.abs(x - point[k]) < 1e-3), `${corner} is not ${point}`);
    assert.ok(await page.evaluate(() => hostemu.scene.changed[0] === 1), 'the Round changed the mesh');
  });
});
