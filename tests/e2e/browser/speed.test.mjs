// A scene of 100,000 null objects in the page: drawn with instancing (a few
// draw calls, not one an object), and a Round of all of them reaching the
// page. The times are printed as figures; no test fails on a time.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Server, gadget, invokeCommand, launchBrowser, openPage, removeFolder, scratchFolder, timedClick } from './support.mjs';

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

  after(async () => {
    await browser?.close();
    await server?.stop();
    removeFolder(scratch);
  });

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
