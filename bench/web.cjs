'use strict';
// The browser edition's benchmark, after cmake --build --preset web and npm ci --prefix tests/web.
// It asserts nothing; it prints what it measured:
//   the page's transfer from a web host: each file the page asks for, gzipped at level 9;
//   in headless Chromium, over 127.0.0.1: from the start of the navigation to the page ready,
//   from a driver put in to the banner on the console, and for the whole typical dialogue
//   (tests/golden/overview_run.answers) from the driver put in to the end of the run.
//   node bench/web.cjs [RUNS]      (RUNS: default 11; the medians are printed)
const fs = require('fs');
const path = require('path');
const http = require('http');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { chromium } = require(path.join(__dirname, '..', 'tests', 'web', 'node_modules', 'playwright-core'));
const { findChromium } = require(path.join(__dirname, '..', 'tests', 'web', 'find_chromium.cjs'));

const root = path.join(__dirname, '..');
const site = path.join(root, 'build', 'web', 'site');
const runs = Number(process.argv[2] || 11);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const driver = path.join(fs.mkdtempSync('/tmp/kormix-bench-'), 'TARNWICK.COM');
  execFileSync(path.join(root, 'build', 'default', 'make-sample-driver'), [driver]);
  const answers = fs.readFileSync(path.join(root, 'tests', 'golden', 'overview_run.answers'), 'latin1').split('\n').slice(1, -1);
  const gzipped = new Map(fs.readdirSync(site, { withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => [e.name, zlib.gzipSync(fs.readFileSync(path.join(site, e.name)), { level: 9 })]));
  const served = new Map();  // what the first page load asked for, and its gzipped size
  const server = http.createServer((q, r) => {
    const name = q.url === '/' ? 'index.html' : q.url.slice(1);
    if (!gzipped.has(name)) { r.writeHead(404); r.end(); return; }
    if (!served.has(name)) served.set(name, gzipped.get(name).length);
    const type = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
      '.webmanifest': 'application/manifest+json' }[path.extname(name)] || 'application/octet-stream';
    r.writeHead(200, { 'Content-Type': type, 'Content-Encoding': 'gzip' });
    r.end(gzipped.get(name));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = 'http://127.0.0.1:' + server.address().port + '/';
  const browser = await chromium.launch({ executablePath: findChromium(),
    args: process.getuid() === 0 ? ['--no-sandbox'] : [] });
  const ready = [], banner = [], dialogue = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
    ready.push(await page.evaluate(() => performance.now()));
    await page.evaluate(() => {
      window.benchStart = 0;
      document.querySelector('#driver-file').addEventListener('change', () => { window.benchStart = performance.now(); }, true);
      new MutationObserver(() => {
        if (!window.benchBanner && document.querySelector('#console').textContent.includes('Installation Program')) window.benchBanner = performance.now();
      }).observe(document.querySelector('#console'), { childList: true, subtree: true });
    });
    await page.setInputFiles('#driver-file', driver);
    const queue = [...answers];
    let answered = 0;
    for (;;) {
      const state = await page.waitForFunction((n) => document.body.dataset.exit !== undefined ||
        (document.body.dataset.waiting && Number(document.body.dataset.waits) > n), answered);
      const { exit, waits } = await state.evaluate(() => ({ ...document.body.dataset }));
      if (exit !== undefined) break;
      answered = Number(waits);
      await page.locator('#answer').fill(queue.length ? queue.shift() : '');
      await page.locator('#answer').press('Enter');
    }
    const times = await page.evaluate(() => ({ start: window.benchStart, banner: window.benchBanner, end: performance.now() }));
    banner.push(times.banner - times.start);
    dialogue.push(times.end - times.start);
    await context.close();
  }
  await browser.close();
  server.close();
  let total = 0;
  for (const [name, size] of served) {
    total += size;
    console.log('transfer  ' + name.padEnd(18) + (size / 1024).toFixed(1).padStart(7) + ' KiB gzipped');
  }
  console.log('transfer  total             ' + (total / 1024).toFixed(1).padStart(7) + ' KiB gzipped');
  const inlined = gzipped.get('kormix.js').length;
  console.log('(from file://: kormix.js, the module inlined, ' + (inlined / 1024).toFixed(1) + ' KiB gzipped, in place of kormix-http.*)');
  console.log('chromium  navigation to page loaded      ' + median(ready).toFixed(1).padStart(7) + ' ms (median of ' + runs + ')');
  console.log('chromium  driver put in to the banner    ' + median(banner).toFixed(1).padStart(7) + ' ms');
  console.log('chromium  the whole typical dialogue     ' + median(dialogue).toFixed(1).padStart(7) + ' ms (typed by the driver)');
})();
