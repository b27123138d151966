'use strict';
// The page in headless Chromium, driven as a person would: the dialogue typed in, the settings
// form, a refusal, the page from file://, and the console's colours on a screenshot. Every
// download is compared byte for byte with what the native programs write.
//   node browser_test.cjs SITE_DIR NATIVE_BUILD_DIR GOLDEN_DIR SCREENSHOT.png
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const { findChromium } = require('./find_chromium.cjs');

const [site, native, golden, screenshotPath] = process.argv.slice(2).map((p) => path.resolve(p));
const CHROMIUM = findChromium();
const PC_COLORS = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
  '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kormix-browser-'));
const sample = path.join(scratch, 'TARNWICK.COM');
execFileSync(path.join(native, 'make-sample-driver'), [sample]);

// What the native program leaves in the driver after a run with these arguments and answers.
function nativeResult(program, args, answers, memory) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  fs.copyFileSync(sample, path.join(dir, 'TARNWICK.COM'));
  if (memory) fs.writeFileSync(path.join(dir, 'memory.img'), memory);
  const binary = program === 'sim' ? path.join(native, 'tools/sim/kormix-install-sim') : path.join(native, 'kormix-install');
  try {
    // The page names the file it was given, as the operand.
    execFileSync(binary, [...args, 'TARNWICK.COM'], { cwd: dir, input: answers, stdio: ['pipe', 'pipe', 'pipe'] });
  } catch (e) {
    throw new Error('native run failed: ' + e.stderr);
  }
  return fs.readFileSync(path.join(dir, 'TARNWICK.COM'));
}

// The memory the page gives the simulator: the module's own placement of a resident copy.
async function residentMemory(driver) {
  const m = await require(path.join(site, 'kormix.js'))({ kormixHost: {} });
  const at = m._malloc(driver.length + 1048576);
  m.HEAPU8.set(driver, at);
  m._kormix_place_resident(at, driver.length, at + driver.length);
  return Buffer.from(m.HEAPU8.slice(at + driver.length, at + driver.length + 1048576));
}

let server;
let base;
let browser;
test.before(async () => {
  server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = 'http://127.0.0.1:' + server.address().port + '/';
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openPage(url = base) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 1000 } });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.requested = [];
  page.on('request', (r) => {
    page.requested.push(r.url());
    const own = [url.slice(0, 20), 'blob:', 'data:'].some((start) => r.url().startsWith(start));
    if (!own) problems.push('request to ' + r.url());
  });
  await page.goto(url);
  page.problems = problems;
  return page;
}

// Answers each wait of the dialogue in turn, typed at the keyboard, until the run ends; lines
// beyond the given ones are empty, as at the end of piped input. Resolves to the exit status;
// page.given is every byte given, as the native program would read them from a pipe.
async function answerDialogue(page, lines, { throughConsole = false } = {}) {
  const queue = [...lines];
  page.given = '';
  let answered = 0;  // the count of waits answered, from body[data-waits]
  for (;;) {
    const state = await page.waitForFunction((n) => document.body.dataset.exit !== undefined ||
      (document.body.dataset.waiting && Number(document.body.dataset.waits) > n), answered, { timeout: 20000 });
    const { exit, waiting, waits } = await state.evaluate(() => ({ ...document.body.dataset }));
    if (exit !== undefined) return Number(exit);
    answered = Number(waits);
    if (waiting === 'key') {
      page.given += 'x';
      await page.keyboard.press('x');
    } else {
      const line = queue.length ? queue.shift() : '';
      page.given += line + '\n';
      if (throughConsole) {
        await page.focus('#console');
        await page.keyboard.type(line);
        await page.keyboard.press('Enter');
      } else {
        await page.locator('#answer').fill(line);
        await page.locator('#answer').press('Enter');
      }
    }
  }
}

async function download(page) {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.strictEqual(saved.suggestedFilename(), 'TARNWICK.COM');
  return fs.readFileSync(await saved.path());
}

// Byte for byte, naming the first offset that differs.
function sameBytes(actual, expected, what = 'the driver') {
  const a = Buffer.from(actual);
  const b = Buffer.from(expected);
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) at++;
  assert.ok(a.equals(b), what + ': ' + a.length + ' and ' + b.length + ' bytes, first difference at ' + at);
}

// A golden run's answers after the first, the driver's name: the page gives the name itself.
const answersOf = (name) => fs.readFileSync(path.join(golden, name), 'latin1').split('\n').slice(1, -1);

test('a dialogue typed into the page downloads the bytes the native program writes', { timeout: 120000 }, async () => {
  const page = await openPage();
  for (const name of ['overview_run.answers', 'colors_16.answers']) {
    // Put in afresh, so that the run starts from the original.
    await page.setInputFiles('#driver-file', sample);
    assert.strictEqual(await answerDialogue(page, answersOf(name)), 0);
    const expected = nativeResult('install', [], page.given);
    assert.ok(!expected.equals(fs.readFileSync(sample)), name + ' changes the driver');
    sameBytes(await download(page), expected, name);
  }
  assert.deepStrictEqual(page.problems, []);
  // From a web host the module comes as its own .wasm, not inlined.
  assert.ok(page.requested.some((u) => u.endsWith('/kormix-http.wasm')), page.requested.join(' '));
  assert.ok(!page.requested.some((u) => u.endsWith('/kormix.js')));
  await page.context().close();
});

test('with a resident copy the key wait takes one key and the bytes match the simulator', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.check('#resident');
  await page.setInputFiles('#driver-file', sample);
  const answers = ['1'];  // Release 9 at the colour model
  let sawKey = false;
  const watch = setInterval(async () => {
    try { if ((await page.getAttribute('body', 'data-waiting')) === 'key') sawKey = true; } catch (e) { /* closed */ }
  }, 5);
  try {
    assert.strictEqual(await answerDialogue(page, answers), 0);
  } finally {
    clearInterval(watch);
  }
  assert.ok(sawKey, 'the dialogue waited for a key');
  const memory = await residentMemory(fs.readFileSync(sample));
  assert.match(page.given, /^xx1\n/, 'a key for each of the two menus a resident copy holds');
  const expected = nativeResult('sim', ['--memory', 'memory.img'], page.given, memory);
  assert.ok(!expected.equals(fs.readFileSync(sample)), 'the answers change the driver');
  sameBytes(await download(page), expected);
  await page.context().close();
});

test('the form applies through --set and a refusal changes nothing', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await page.waitForSelector('[name="palette.3"]');
  assert.strictEqual(await page.inputValue('[name="palette.3"]'), '12');
  assert.strictEqual(await page.inputValue('[name="vector"]'), '7A');

  // A refusal: shown beside its field, with the reason, and nothing offered.
  await page.fill('[name="palette.3"]', '3G');
  await page.fill('[name="screen.border"]', '4');
  await page.click('#apply');
  const refusal = await page.waitForSelector('.refusal');
  assert.match(await refusal.textContent(), /hexadecimal/);
  assert.strictEqual(await page.evaluate(() => document.querySelector('.refusal').parentElement.querySelector('[name]').name), 'palette.3');
  assert.strictEqual(await page.getAttribute('#download', 'aria-disabled'), 'true');
  assert.match(await page.textContent('#changes'), /Nothing was changed/);

  // The same fields, now sound, with a row of the resolution menu.
  await page.fill('[name="palette.3"]', '3F');
  await page.selectOption('[name="resolution"]', '4');
  await page.click('#apply');
  await page.waitForSelector('#download[aria-disabled="false"]');
  assert.match(await page.textContent('#changes'), /palette\.3: +12H -> 3FH/);
  const expected = nativeResult('install', ['--set', 'palette.3=3F', '--set', 'screen.border=4', '--set', 'resolution=4'], '');
  sameBytes(await download(page), expected);
  assert.strictEqual(await page.inputValue('[name="palette.3"]'), '3F', 'the form shows the new bytes');
  await page.context().close();
});

test('the page runs a dialogue from file://', { timeout: 120000 }, async () => {
  const page = await openPage('file://' + path.join(site, 'index.html'));
  await page.setInputFiles('#driver-file', sample);
  // Typed while the console has the focus.
  const answers = answersOf('overview_run.answers');
  assert.strictEqual(await answerDialogue(page, answers, { throughConsole: true }), 0);
  sameBytes(await download(page), nativeResult('install', [], page.given));
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('a file that is no driver stops the dialogue with the native program\'s message', { timeout: 120000 }, async () => {
  const page = await openPage();
  const foreign = path.join(scratch, 'NOTES.COM');
  fs.writeFileSync(foreign, Buffer.from('not a driver at all, only some text '.repeat(3)));
  await page.setInputFiles('#driver-file', foreign);
  assert.strictEqual(await answerDialogue(page, []), 1);
  const shown = (await page.$$eval('#console .row', (rows) => rows.map((r) => r.textContent.trimEnd()))).filter(Boolean);
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  fs.copyFileSync(foreign, path.join(dir, 'NOTES.COM'));
  let printed = '';
  try {
    execFileSync(path.join(native, 'kormix-install'), ['NOTES.COM'], { cwd: dir, input: '' });
  } catch (e) {
    assert.strictEqual(e.status, 1);
    printed = e.stdout.toString('latin1');
  }
  const lines = printed.split('\n').map((l) => l.trimEnd()).filter(Boolean);
  assert.ok(shown.length > 2, shown.join('\n'));
  assert.deepStrictEqual(shown, lines.slice(-shown.length));
  assert.strictEqual(await page.getAttribute('#download', 'aria-disabled'), 'true');
  sameBytes(fs.readFileSync(path.join(dir, 'NOTES.COM')), fs.readFileSync(foreign), 'the native run left the file');
  await page.context().close();
});

test('the console shows each cell in its attribute\'s colours, on the screen too', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await page.waitForSelector('body[data-waiting="line"]');
  await answerDialogue(page, ['', '', '', '', '', '', 'Y']).catch(() => {});
  await page.waitForSelector('body[data-waiting="line"], body[data-exit]');
  const cells = await page.$$eval('#console span', (spans) => spans.map((s) => {
    const style = getComputedStyle(s);
    const box = s.getBoundingClientRect();
    return { attribute: s.dataset.attribute, text: s.textContent, color: style.color, background: style.backgroundColor,
      box: { x: box.x, y: box.y, width: box.width, height: box.height } };
  }));
  const rgb = (hex) => 'rgb(' + [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ') + ')';
  const attributes = new Set();
  for (const cell of cells) {
    const a = parseInt(cell.attribute, 16);
    attributes.add(cell.attribute);
    assert.strictEqual(cell.color, rgb(PC_COLORS[a & 15]), 'text of attribute ' + cell.attribute);
    assert.strictEqual(cell.background, rgb(PC_COLORS[(a >> 4) & 7]), 'background of attribute ' + cell.attribute);
  }
  assert.ok(attributes.has('09') && attributes.has('07'), 'the banner and ordinary text: ' + [...attributes]);
  fs.mkdirSync(path.dirname(screenshotPath), { recursive: true });
  const picture = await page.screenshot({ path: screenshotPath, fullPage: true });
  // On the picture itself: a cell of text holds its foreground colour on its background.
  for (const wanted of ['09', '07']) {
    const cell = cells.find((c) => c.attribute === wanted && c.text.trim().length > 3);
    const a = parseInt(wanted, 16);
    const counts = await page.evaluate(async ({ png, box, fg, bg }) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + png;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width; canvas.height = image.height;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const data = g.getImageData(Math.round(box.x), Math.round(box.y), Math.round(box.width), Math.round(box.height)).data;
      const near = (i, hex) => [1, 3, 5].every((k, j) => Math.abs(data[i + j] - parseInt(hex.slice(k, k + 2), 16)) < 24);
      let fgCount = 0; let bgCount = 0;
      for (let i = 0; i < data.length; i += 4) { if (near(i, fg)) fgCount++; else if (near(i, bg)) bgCount++; }
      return { fgCount, bgCount, total: data.length / 4 };
    }, { png: picture.toString('base64'), box: cell.box, fg: PC_COLORS[a & 15], bg: PC_COLORS[(a >> 4) & 7] });
    assert.ok(counts.fgCount > 10, 'attribute ' + wanted + ' text pixels: ' + JSON.stringify(counts));
    assert.ok(counts.bgCount > counts.total / 2, 'attribute ' + wanted + ' background pixels: ' + JSON.stringify(counts));
  }
  await page.context().close();
});
