// A glTF scene in the page of hostemu serve, in Debian's headless Chromium:
// its meshes drawn with their faces, which follow the points through Round
// and Undo; its rotations drawn and rounded in the Euler order the server
// was given, as hostemu round rounds them; and a .gltf opened from disk
// together with the buffer and image it names.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  Server, endAll, gadget, invokeCommand, launchBrowser, module, openPage, outputDir, program, scratchFolder, sourceDir,
  timedClick,
} from './support.mjs';

const data = path.join(sourceDir, 'tests', 'data', 'gltf');
const glb = path.join(data, 'scene.glb');
const separate = path.join(data, 'separate');

// The JSON of a .glb, read here without the program.
function glbJson(file) {
  const bytes = readFileSync(file);
  return JSON.parse(bytes.subarray(20, 20 + bytes.readUInt32LE(12)).toString('utf8'));
}

// The rotation matrix of a quaternion (x, y, z, w), column-major as three.js
// keeps a matrix's 3x3 part: [column][row].
function rotationColumns([x, y, z, w]) {
  const n = Math.hypot(x, y, z, w);
  [x, y, z, w] = [x / n, y / n, z / n, w / n];
  return [
    [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)],
    [2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)],
    [2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)],
  ];
}

// What the page holds of each mesh: its points, where the view draws it
// and the corners of its faces as drawn.
async function meshes(page) {
  return page.evaluate(() => {
    const scene = window.hostemu.scene;
    const viewer = window.hostemu.viewer;
    return [...scene.faces.keys()].map((i) => ({
      name: scene.names[i],
      points: Array.from(scene.points.get(i)),
      world: viewer.worldMatrix(i),
      corners: viewer.meshCorners(i),
    }));
  });
}

// The corners are the points where the object is: world · point, to float32.
function assertCornersFollowPoints(list) {
  for (const { name, points, world, corners } of list) {
    assert.equal(corners.length, points.length, name);
    for (let k = 0; k < points.length; k += 3) {
      for (let row = 0; row < 3; ++row) {
        const expected = world[row] * points[k] + world[4 + row] * points[k + 1] + world[8 + row] * points[k + 2] +
          world[12 + row];
        assert.ok(Math.abs(corners[k + row] - expected) <= 1e-5 * Math.max(1, Math.abs(expected)),
          `${name}, corner ${k / 3}: ${corners[k + row]} is not ${expected}`);
      }
    }
  }
}

function roundInBatch(scratch, order) {
  const out = path.join(scratch, `batch-${order}.glb`);
  const run = spawnSync(program, ['round', glb, '-o', out, '--module', module, '--euler-order', order,
    '--rotation-step', '15'], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(out);
}

describe('a glTF scene read with --euler-order zyx', () => {
  let scratch;
  let server;
  let browser;
  let page;
  let opened;

  before(async () => {
    scratch = scratchFolder();
    server = await Server.start([glb, '--euler-order', 'zyx']);
    browser = await launchBrowser();
    page = await openPage(browser, server.address);
  });

  after(() => endAll({ browser, server, scratch }));

  test('its meshes are drawn with their faces in one draw, and its nodes turned in that order', async () => {
    const drawn = await page.evaluate(() => window.hostemu.viewer.drawn());
    // Box, Plate and the two pillars of twelve triangles, Spike of six. The
    // pillars share a mesh whose points the host does not hand out: it is
    // drawn all the same.
    assert.equal(drawn.meshes, 5);
    assert.equal(drawn.triangles, 54);
    assert.equal(drawn.trianglesDrawn, 54);
    opened = await meshes(page);
    assert.deepEqual(opened.map((m) => m.name).sort(), ['Box', 'Pillar.A', 'Pillar.B', 'Plate', 'Spike']);
    assertCornersFollowPoints(opened);

    assert.equal(await page.evaluate(() => window.hostemu.scene.eulerOrder), 'zyx');
    const nodes = glbJson(glb).nodes;
    for (const name of ['Rig', 'Camera', 'Lamp']) {
      const node = nodes.find((n) => n.name === name);
      const world = await page.evaluate((n) => window.hostemu.viewer.worldMatrix(window.hostemu.scene.indexOf(n)), name);
      const columns = rotationColumns(node.rotation);
      for (let c = 0; c < 3; ++c) {
        for (let r = 0; r < 3; ++r) {
          assert.ok(Math.abs(world[4 * c + r] - columns[c][r]) < 1e-6,
            `${name}: the drawn rotation differs from the file's at [${r}][${c}]: ${world[4 * c + r]} against ${columns[c][r]}`);
        }
      }
    }
  });

  test('Round with a 15° step gives what hostemu round --euler-order zyx writes, and the faces follow', async () => {
    await invokeCommand(page);
    await page.fill(`${gadget(1104)} input`, '15');
    await page.press(`${gadget(1104)} input`, 'Enter');
    // The step has reached the module before Round is pressed.
    await page.waitForFunction(() => window.hostemu.lastApplied?.action === 'set 1104 15');
    await timedClick(page, 'button[data-gadget-id="1001"]', 'press 1001');

    const rounded = await meshes(page);
    assert.ok(rounded.some((m, k) => m.points.some((x, j) => x !== opened[k].points[j])),
      'the Round changed the points of a mesh');
    assertCornersFollowPoints(rounded);

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), 'scene.glb');
    const fromPage = readFileSync(await download.path());
    const zyx = roundInBatch(scratch, 'zyx');
    assert.ok(fromPage.equals(zyx), 'the page\'s download is not what hostemu round --euler-order zyx writes');
    assert.ok(!fromPage.equals(roundInBatch(scratch, 'xyz')), 'the order makes no difference to this scene');
  });

  test('Undo puts the faces back where they were', async () => {
    await timedClick(page, '#undo', 'undo');
    const undone = await meshes(page);
    assert.deepEqual(undone.map((m) => m.points), opened.map((m) => m.points));
    assertCornersFollowPoints(undone);
    assert.deepEqual(undone.map((m) => m.corners), opened.map((m) => m.corners));
  });

  test('a .gltf opens from disk with the buffer and image picked with it; without its buffer it says which', async () => {
    const file = (name) => path.join(separate, name);
    await page.setInputFiles('#open-file', [file('checker.png'), file('scene.gltf'), file('scene.bin')]);
    await page.waitForFunction(() => window.hostemu.scene?.name === 'scene.gltf' && document.body.dataset.ready === 'true');
    assert.equal(await page.evaluate(() => window.hostemu.viewer.drawn().meshes), 5);
    await page.waitForFunction(() => document.querySelector('#status').textContent === 'opened checker.png, scene.gltf, scene.bin');

    await page.waitForTimeout(100);
    mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: path.join(outputDir, 'hostemu-serve-gltf.png') });

    await page.setInputFiles('#open-file', file('scene.gltf'));
    await page.waitForSelector('#status.bad');
    assert.equal(await page.textContent('#status'),
      'scene.gltf: its buffer scene.bin is not among the files picked; pick scene.gltf together with scene.bin ' +
      '(and the images it names)');
    assert.equal(await page.evaluate(() => window.hostemu.scene.name), 'scene.gltf');

    // Without the image the scene opens, and the page says what is missing.
    await page.setInputFiles('#open-file', glb);
    await page.waitForFunction(() => window.hostemu.scene?.name === 'scene.glb');
    await page.setInputFiles('#open-file', [file('scene.gltf'), file('scene.bin')]);
    await page.waitForFunction(() => window.hostemu.scene?.name === 'scene.gltf');
    await page.waitForFunction(() => /the image checker\.png is not among the files picked/.test(document.querySelector('#status').textContent));
    assert.ok(!(await page.$('#status.bad')));
    assert.deepEqual(page.errors, []);
  });
});
