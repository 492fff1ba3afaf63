// What the browser tests share: hostemu serve as a child process, Debian's
// Chromium through playwright-core, and the page's own signs of readiness.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const program = required('HOSTEMU_PROGRAM');
export const module = required('KWANTEL_MODULE');
export const sourceDir = required('KWANTEL_SOURCE_DIR');
export const outputDir = required('KWANTEL_OUTPUT_DIR');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run these tests through ctest`);
  return value;
}

// The flags that keep Debian's Chromium, run as root in a container, off
// the network and out of its first-run screens.
const CHROMIUM_FLAGS = ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run'];

export async function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS });
}

export function scratchFolder() {
  return mkdtempSync(path.join(tmpdir(), 'hostemu-browser-'));
}

export function removeFolder(folder) {
  rmSync(folder, { recursive: true, force: true });
}

// hostemu serve on a free port; resolves once it has printed its address.
export class Server {
  static async start(args, { timeoutMs = 60000 } = {}) {
    const server = new Server();
    server.child = spawn(program, ['serve', '--module', module, '--port', '0', ...args],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    server.out = '';
    server.err = '';
    server.exited = new Promise((resolve) => server.child.on('exit', (code, signal) => resolve({ code, signal })));
    server.child.stderr.on('data', (chunk) => { server.err += chunk; });
    server.address = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`hostemu serve printed no address:\n${server.out}${server.err}`)), timeoutMs);
      server.child.stdout.on('data', (chunk) => {
        server.out += chunk;
        const found = /open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(server.out);
        if (found) {
          clearTimeout(timer);
          server.port = Number(found[2]);
          server.token = found[3];
          resolve(found[1]);
        }
      });
      server.exited.then(({ code }) => reject(new Error(`hostemu serve ended with ${code}:\n${server.out}${server.err}`)));
    });
    return server;
  }

  // Ctrl-C, as the person ends it; resolves with the exit.
  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGINT');
    return this.exited;
  }
}

// What a test's before() started, ended in turn; any of them may be missing
// when starting failed.
export async function endAll({ browser, server, scratch }) {
  await browser?.close();
  await server?.stop();
  if (scratch) removeFolder(scratch);
}

// Opens the page and waits until it says it is ready: a page that holds an
// event stream open never goes quiet on the network.
export async function openPage(browser, address) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  const started = Date.now();
  await page.goto(address);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  page.loadMs = Date.now() - started;
  page.readyMs = await page.evaluate(() => window.hostemu.readyAt);
  return page;
}

// Picks the module's command from the Extensions menu, as the person does.
export async function invokeCommand(page) {
  await page.click('#extensions-button');
  await page.click('#extensions-list button');
  await page.waitForSelector('.dialog-window');
}

export function gadget(id) {
  return `[data-gadget-id="${id}"]`;
}

// Clicks an element in the page and waits for the update of the action the
// click brings (named as the server names it: "press 1001", "undo");
// answers the milliseconds from the click to the page showing it, both
// measured by the page's clock, so the test's own overhead is not in them.
export async function timedClick(page, selector, action) {
  return page.evaluate(([target, expected]) => new Promise((resolve, reject) => {
    const from = window.hostemu.sequence;
    let clickedAt = 0;
    const timer = setTimeout(() => reject(new Error(`no update came after clicking ${target}`)), 60000);
    window.addEventListener('hostemu-update', function seen(event) {
      if (event.detail.sequence <= from || !event.detail.action.startsWith(expected)) return;
      window.removeEventListener('hostemu-update', seen);
      clearTimeout(timer);
      resolve({ ms: event.detail.at - clickedAt, arrivedMs: event.detail.arrivedAt - clickedAt,
        serverMs: event.detail.serverMs, action: event.detail.action });
    });
    clickedAt = performance.now();
    document.querySelector(target).click();
  }), [selector, action]);
}

// The values of an object as the page holds them (position, rotation, scale).
export async function objectValues(page, name) {
  return page.evaluate((n) => {
    const scene = window.hostemu.scene;
    return scene.valuesOf(scene.indexOf(n));
  }, name);
}
