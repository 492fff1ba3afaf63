// The page of hostemu serve, worked in Debian's headless Chromium as a
// person would: the dialog as the module laid it out, the gadgets it
// enables and relabels, Round, Undo and Redo on the scene in 3D, the
// selection, the menus, two tabs at once, the token, and the settings kept
// across a restart.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync, statSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  Server, endAll, gadget, invokeCommand, launchBrowser, objectValues, openPage, outputDir, scratchFolder, sourceDir,
  timedClick,
} from './support.mjs';

const demo = path.join(sourceDir, 'examples', 'demo.json');

// The demo's objects by name, read here as the page reads numbers.
function demoObjects() {
  const found = new Map();
  const walk = (list) => { for (const o of list) { found.set(o.name, o); walk(o.children || []); } };
  walk(JSON.parse(readFileSync(demo, 'utf8')).objects);
  return found;
}

function sameBits(a, b) {
  return a.length === b.length && a.every((x, k) => Object.is(x, b[k]));
}

function request(port, headers, pathname = '/') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: pathname, headers }, (res) => {
      let body = '';
      res.on('data', (chunk) => { body += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body, headers: res.headers }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('the demo in the page', () => {
  let scratch;
  let server;
  let browser;
  let page;

  before(async () => {
    scratch = scratchFolder();
    server = await Server.start([demo, '--prefs', path.join(scratch, 'prefs.json')]);
    browser = await launchBrowser();
    page = await openPage(browser, server.address);
    console.log(`page load: ready ${page.readyMs.toFixed(0)} ms after the navigation began (demo scene; ${page.loadMs} ms from the test's goto)`);
  });

  after(() => endAll({ browser, server, scratch }));

  test('the dialog has the module\'s title, menus, groups and gadgets', async () => {
    await invokeCommand(page);
    assert.equal(await page.textContent('.dialog-titlebar .title'), 'Kwantel');
    assert.deepEqual(await page.$$eval('.dialog-menubar > .menu > button', (b) => b.map((x) => x.textContent)),
      ['Settings', 'Help']);
    assert.deepEqual(await page.$$eval('.dialog-menubar [data-menu-id]', (b) => b.map((x) => [x.dataset.menuId, x.textContent])),
      [['5003', 'Reload Settings'], ['5004', 'Save Settings'], ['5005', 'Reset Settings'], ['5001', 'About...'],
        ['5002', 'Show Help File (.PDF)...']]);
    assert.deepEqual(await page.$$eval('fieldset.gadget-group > legend', (l) => l.map((x) => x.textContent)),
      ['Options', 'Position', 'Rotation', 'Scale']);
    const kinds = await page.$$eval('[data-gadget-id]', (g) => g.map((x) => `${x.dataset.gadgetId} ${x.dataset.kind}`));
    for (const expected of ['1003 combo box', '1004 checkbox', '1100 checkbox', '1101 number field', '1102 combo box',
      '1103 checkbox', '1104 number field', '1105 combo box', '1106 checkbox', '1107 number field',
      '1108 number field', '1109 combo box', '1110 combo box', '1111 static text', '1112 static text',
      '1113 static text', '1001 button', '1002 button']) {
      assert.ok(kinds.includes(expected), `${expected} is missing from ${kinds.join(', ')}`);
    }
    assert.equal(await page.textContent(`${gadget(1100)} span`), 'Round Position');
    assert.deepEqual(await page.$$eval(`${gadget(1102)} option`, (o) => o.map((x) => `${x.value} ${x.textContent}`)),
      ['0 Nearest Value', '1 Lowest Value', '2 Highest Value']);
    // Units from the fields' format codes: a length, degrees, a plain number.
    assert.equal(await page.textContent(`${gadget(1101)} .unit`), 'm');
    assert.equal(await page.textContent(`${gadget(1104)} .unit`), '°');
    assert.equal(await page.textContent(`${gadget(1107)} .unit`), '');
    assert.equal(await page.inputValue(`${gadget(1104)} input`), '1');
    assert.equal(await page.textContent('button[data-gadget-id="1001"]'), 'Round');
  });

  test('unticking Round Position disables its step and mode; ticking enables them', async () => {
    await page.uncheck(`${gadget(1100)} input`);
    await page.waitForSelector(`${gadget(1101)} input:disabled`);
    assert.ok(await page.isDisabled(gadget(1102)));
    await page.check(`${gadget(1100)} input`);
    await page.waitForSelector(`${gadget(1101)} input:enabled`);
    assert.ok(await page.isEnabled(gadget(1102)));
  });

  test('choosing Round Scale relabels the mode and swaps the enabled step', async () => {
    await page.selectOption(gadget(1110), '1');
    await page.waitForFunction((s) => document.querySelector(s).textContent === 'Scale Mode', gadget(1113));
    assert.ok(await page.isEnabled(`${gadget(1107)} input`));
    assert.ok(await page.isDisabled(`${gadget(1108)} input`));
    await page.selectOption(gadget(1110), '0');
    await page.waitForFunction((s) => document.querySelector(s).textContent === 'Size Mode', gadget(1113));
    assert.ok(await page.isDisabled(`${gadget(1107)} input`));
  });

  test('a value outside a field\'s limits, or not a number, is refused with the reason shown', async () => {
    const field = `${gadget(1101)} input`;
    for (const [typed, reason] of [['5000', 'out of range; the dialog takes 0.0001 to 1000'],
      ['0', 'out of range; the dialog takes 0.0001 to 1000'], ['abc', 'takes a number, not "abc"']]) {
      await page.fill(field, typed);
      await page.press(field, 'Enter');
      await page.waitForFunction((r) => document.querySelector('.dialog-message').textContent.includes(r), reason);
      assert.equal(await page.inputValue(field), '1', `the field shows the value it holds after "${typed}"`);
    }
  });

  test('0.5 as position step, then Round, puts the demo onto the half grid; Undo restores it bit for bit', async () => {
    const objects = demoObjects();
    const pillar = objects.get('Pillar');
    const before = await objectValues(page, 'Pillar');
    assert.ok(sameBits(before.position, pillar.position), 'the page holds the file\'s numbers');

    await page.fill(`${gadget(1101)} input`, '0.5');
    await page.press(`${gadget(1101)} input`, 'Enter');
    await page.waitForFunction(() => document.querySelector('#grid-label').textContent === 'grid 0.5');
    const round = await timedClick(page, 'button[data-gadget-id="1001"]', 'press 1001');
    console.log(`round on the demo: the page showed the change ${round.ms.toFixed(1)} ms after the click ` +
      `(the update arrived after ${round.arrivedMs.toFixed(1)} ms; the server took ${round.serverMs.toFixed(1)} ms)`);

    const after = await objectValues(page, 'Pillar');
    assert.deepEqual(after.position, [3.5, 1.5, -1]);
    for (const name of ['Rig', 'Crate', 'Pillar']) {
      const values = await objectValues(page, name);
      for (const x of values.position) assert.equal(x * 2, Math.round(x * 2), `${name} is on the half grid: ${values.position}`);
    }
    // The 3D view draws the Pillar there: its world matrix, a top-level object's own.
    const drawn = await page.evaluate(() => hostemu.viewer.worldMatrix(hostemu.scene.indexOf('Pillar')).slice(12, 15));
    assert.deepEqual(drawn, [3.5, 1.5, -1]);
    // Changed objects are marked, and the table lists them.
    await page.waitForSelector('.outliner .row.changed');
    const table = await page.$$eval('#changes tbody tr', (rows) => rows.map((r) => r.textContent));
    assert.ok(table.some((row) => row.startsWith('Pillarposition3.71, 1.45, -1.18')), table.join('\n'));
    assert.match(await page.textContent('#changes .summary'), /7 of 9 objects visited, \d+ values changed in 7 objects/);
    await page.check('#ghost');

    await timedClick(page, '#undo', 'undo');
    for (const [name, original] of objects) {
      const values = await objectValues(page, name);
      const file = [original.position ?? [0, 0, 0], original.rotation ?? [0, 0, 0], original.scale ?? [1, 1, 1]];
      assert.ok(sameBits(values.position, file[0]) && sameBits(values.rotation, file[1]) && sameBits(values.scale, file[2]),
        `${name} after Undo: ${JSON.stringify(values)} is not ${JSON.stringify(file)}`);
    }
    const points = await page.evaluate(() => Array.from(hostemu.scene.points.get(hostemu.scene.indexOf('Crate'))));
    assert.ok(sameBits(points, objects.get('Crate').points.flat()), 'the Crate\'s points after Undo');

    await timedClick(page, '#redo', 'redo');
    assert.deepEqual((await objectValues(page, 'Pillar')).position, [3.5, 1.5, -1]);
  });

  test('clicking in the outliner and in the view selects as select does; shift adds', async () => {
    const selection = () => page.evaluate(() => hostemu.scene.selection().map((i) => hostemu.scene.names[i]));
    await page.click('.outliner .row:has-text("Camera Target")');
    await page.waitForFunction(() => hostemu.scene.selection().length === 1 && hostemu.scene.names[hostemu.scene.selection()[0]] === 'Camera Target');
    await page.click('.outliner .row:has-text("Ground")', { modifiers: ['Shift'] });
    await page.waitForFunction(() => hostemu.scene.selection().length === 2);
    assert.deepEqual(await selection(), ['Ground', 'Camera Target']);

    await page.click('#frame');
    const at = await page.evaluate(() => hostemu.viewer.screenPosition(hostemu.scene.indexOf('Pillar')));
    const view = await page.$('#view canvas');
    const box = await view.boundingBox();
    await page.mouse.click(box.x + at.x, box.y + at.y);
    await page.waitForFunction(() => hostemu.scene.selection().length === 1);
    assert.deepEqual(await selection(), ['Pillar']);
    await page.waitForSelector('.outliner .row.selected:has-text("Pillar")');
  });

  test('a second tab shows the same state and sees the first tab\'s changes', async () => {
    const second = await openPage(browser, server.address);
    try {
      assert.equal(await second.inputValue(`${gadget(1101)} input`), '0.5');
      await page.uncheck(`${gadget(1103)} input`);
      await second.waitForSelector(`${gadget(1104)} input:disabled`);
      await page.check(`${gadget(1103)} input`);
      await second.waitForSelector(`${gadget(1104)} input:enabled`);
      await second.click('#undo');
      await page.waitForFunction(() => hostemu.scene.valuesOf(hostemu.scene.indexOf('Pillar')).position[0] === 3.71);
    } finally {
      await second.close();
    }
    await page.click('#redo');
    await page.waitForFunction(() => hostemu.scene.valuesOf(hostemu.scene.indexOf('Pillar')).position[0] === 3.5);
  });

  test('About shows the about text in a modal box; the help item opens Kwantel.pdf from the module\'s folder', async () => {
    await page.click('.dialog-menubar .menu:has-text("Help") > button');
    await page.click('[data-menu-id="5001"]');
    await page.waitForSelector('#modal:not([hidden])');
    assert.match(await page.textContent('#modal-text'), /^Kwantel 1\.0 .* Orvanel Software$/);
    await page.click('#modal-ok');
    await page.waitForSelector('#modal', { state: 'hidden' });

    await page.click('.dialog-menubar .menu:has-text("Help") > button');
    await page.click('[data-menu-id="5002"]');
    await page.waitForSelector('#modal:not([hidden]) a');
    const href = await page.getAttribute('#modal-buttons a', 'href');
    const pdf = await page.evaluate(async (h) => {
      const response = await fetch(h);
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { status: response.status, type: response.headers.get('Content-Type'), head: String.fromCharCode(...bytes.slice(0, 5)) };
    }, href);
    assert.deepEqual(pdf, { status: 200, type: 'application/pdf', head: '%PDF-' });
    await page.click('#modal-ok');
  });

  test('closing the window and opening the command again works as Invoke does', async () => {
    await page.fill(`${gadget(1104)} input`, '15');
    await page.press(`${gadget(1104)} input`, 'Enter');
    await page.click('.dialog-titlebar .close');
    await page.waitForSelector('.dialog-closed button');
    await page.click('.dialog-closed button');
    await page.waitForSelector('.dialog-window');
    // A value typed and never committed by Round or Save is gone.
    assert.equal(await page.inputValue(`${gadget(1104)} input`), '1');
    assert.equal(await page.inputValue(`${gadget(1101)} input`), '0.5');
  });

  test('the scene downloads as it is now, and another scene opens from disk', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), 'demo.json');
    const saved = JSON.parse(readFileSync(await download.path(), 'utf8'));
    const pillar = saved.objects.find((o) => o.name === 'Pillar');
    assert.deepEqual(pillar.position, [3.5, 1.5, -1.0]);

    const other = path.join(scratch, 'two nulls.json');
    writeFileSync(other, JSON.stringify({ objects: [{ name: 'A', type: 'null', position: [0.2, 0, 0] },
      { name: 'B', type: 'null', selected: true, position: [0.74, 0, 0] }] }));
    await page.setInputFiles('#open-file', other);
    await page.waitForFunction(() => document.querySelector('#scene-name').textContent === 'two nulls.json' && hostemu.scene?.count === 2);
    assert.deepEqual(await page.$$eval('.outliner .row .name', (n) => n.map((x) => x.textContent)), ['A', 'B']);
    assert.ok(await page.isDisabled('#undo'), 'a new document has no history');

    const broken = path.join(scratch, 'broken.json');
    writeFileSync(broken, '{"objects": [{"name": "X", "position": [1, 2]}]}');
    await page.setInputFiles('#open-file', broken);
    await page.waitForSelector('#status.bad');
    assert.match(await page.textContent('#status'), /^broken\.json.*position/);
    assert.equal(await page.textContent('#scene-name'), 'two nulls.json', 'a bad file leaves the document open');

    // A glTF scene: its nodes and their points, and back in its own format.
    await page.setInputFiles('#open-file', path.join(sourceDir, 'tests', 'data', 'gltf', 'scene.glb'));
    await page.waitForFunction(() => hostemu.scene?.name === 'scene.glb');
    assert.ok(await page.evaluate(() => hostemu.scene.count > 0 && hostemu.scene.points.size > 0));
    const [glb] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(glb.suggestedFilename(), 'scene.glb');
    assert.equal(readFileSync(await glb.path()).subarray(0, 4).toString('latin1'), 'glTF');
  });

  test('a screenshot of the page shows the scene drawn in the 3D view', async () => {
    await page.setInputFiles('#open-file', demo);
    await page.waitForFunction(() => hostemu.scene?.name === 'demo.json' && document.body.dataset.ready === 'true');
    await page.waitForTimeout(100);
    mkdirSync(outputDir, { recursive: true });
    const file = path.join(outputDir, 'hostemu-serve-page.png');
    await page.screenshot({ path: file });
    assert.ok(statSync(file).size > 20000, `${file} is too small to show anything`);
    // Pixels of the 3D view that differ from its background: the grid, the
    // crosses, boxes and points.
    const canvas = await page.$('#view canvas');
    const shot = (await canvas.screenshot()).toString('base64');
    const drawn = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const c = new OffscreenCanvas(image.width, image.height);
      const g = c.getContext('2d');
      g.drawImage(image, 0, 0);
      const data = g.getImageData(0, 0, image.width, image.height).data;
      let differing = 0;
      for (let k = 0; k < data.length; k += 4) {
        if (Math.abs(data[k] - 0x1c) + Math.abs(data[k + 1] - 0x1c) + Math.abs(data[k + 2] - 0x1c) > 24) ++differing;
      }
      return { differing, total: data.length / 4 };
    }, shot);
    console.log(`screenshot: ${file} (${drawn.differing} of ${drawn.total} pixels of the 3D view drawn)`);
    assert.ok(drawn.differing > drawn.total / 100, `the 3D view is blank: ${drawn.differing} of ${drawn.total} pixels drawn`);
    assert.deepEqual(page.errors, []);
  });

  test('Save Settings, then a restart of the server, keeps the step', async () => {
    await page.fill(`${gadget(1101)} input`, '0.25');
    await page.press(`${gadget(1101)} input`, 'Enter');
    await page.waitForFunction((s) => document.querySelector(s).value === '0.25', `${gadget(1101)} input`);
    await page.click('.dialog-menubar .menu:has-text("Settings") > button');
    await page.click('[data-menu-id="5004"]');
    await page.waitForTimeout(200);
    await page.close();

    const ended = await server.stop();
    assert.deepEqual(ended, { code: 0, signal: null }, server.err);
    assert.match(server.out, /hostemu: serve: stopped/);
    const prefs = JSON.parse(readFileSync(path.join(scratch, 'prefs.json'), 'utf8'));
    assert.deepEqual(prefs.plugins['1061771']['1101'], { float: 0.25 });

    server = await Server.start([demo, '--prefs', path.join(scratch, 'prefs.json')]);
    page = await openPage(browser, server.address);
    await invokeCommand(page);
    assert.equal(await page.inputValue(`${gadget(1101)} input`), '0.25');
  });

  test('requests without the token, or for another host or from another origin, are refused', async () => {
    const own = `127.0.0.1:${server.port}`;
    const cases = [
      [{ Host: own }, '/', 403, /carries no token/],
      [{ Host: own }, '/api/scene', 403, /carries no token/],
      [{ Host: own }, `/?token=${'0'.repeat(64)}`, 403, /token of another server/],
      [{ Host: `evil.example:${server.port}` }, `/?token=${server.token}`, 421, /answers only requests for 127\.0\.0\.1/],
      [{ Host: own, Origin: 'http://evil.example' }, `/api/scene?token=${server.token}`, 403, /pages of other sites/],
      [{ Host: own, 'Sec-Fetch-Site': 'cross-site' }, `/api/scene?token=${server.token}`, 403, /pages of other sites/],
      [{ Host: own }, `/api/scene?token=${server.token}`, 200, /"name":"demo.json"/],
      [{ Host: `localhost:${server.port}`, Cookie: `hostemu-${server.port}=${server.token}` }, '/main.js', 200, /hostemu serve/],
    ];
    for (const [headers, where, status, body] of cases) {
      const answer = await request(server.port, headers, where);
      assert.equal(answer.status, status, `${JSON.stringify(headers)} ${where}: ${answer.body}`);
      assert.match(answer.body, body);
    }
    // The page's own scripts come as they are, not compressed on the fly.
    const three = await request(server.port, { Host: own, 'Accept-Encoding': 'gzip, br' },
      `/vendor/three/build/three.core.js?token=${server.token}`);
    assert.equal(three.status, 200);
    assert.equal(three.headers['content-encoding'], undefined);
  });
});
