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

// What the native program leaves in the driver after a run with these arguments and answers;
// `driver` is the file put in the page (the sample unless said), its name the operand.
function nativeResult(program, args, answers, memory, driver = sample) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  const name = path.basename(driver);
  fs.copyFileSync(driver, path.join(dir, name));
  if (memory) fs.writeFileSync(path.join(dir, 'kormix-memory.img'), memory);
  const binary = program === 'sim' ? path.join(native, 'tools/sim/kormix-install-sim') : path.join(native, 'kormix-install');
  let stdout;
  try {
    stdout = execFileSync(binary, [...args, '--', name], { cwd: dir, input: answers, stdio: ['pipe', 'pipe', 'pipe'] });
  } catch (e) {
    throw new Error('native run failed: ' + e.stderr);
  }
  const bytes = fs.readFileSync(path.join(dir, name));
  bytes.stdout = stdout.toString('utf8');
  return bytes;
}

// A driver made from the sample by the native program's own --set.
function nativeDriver(name, args) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, nativeResult('install', args, ''));
  return file;
}

// The memory the page gives the simulator: the module's own placement of a resident copy.
async function residentMemory(driver) {
  const m = await require(path.join(site, 'kormix.js'))({ kormixHost: {} });
  const at = m._malloc(driver.length + 1048576);
  m.HEAPU8.set(driver, at);
  m._kormix_place_resident(at, driver.length, at + driver.length);
  return Buffer.from(m.HEAPU8.slice(at + driver.length, at + driver.length + 1048576));
}

// A static host of the site on 127.0.0.1, as a web host sends it.
async function serveSite() {
  const host = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/$/, '/index.html');
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) { response.writeHead(404); response.end(); return; }
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
      '.webmanifest': 'application/manifest+json' };
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => host.listen(0, '127.0.0.1', resolve));
  host.base = 'http://127.0.0.1:' + host.address().port + '/';
  return host;
}

let server;
let base;
let browser;
test.before(async () => {
  server = await serveSite();
  base = server.base;
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: [...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : []),
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});
test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page in a context of its own. page.problems collects page errors, requests to other hosts
// and every request that failed or was answered with an error status.
async function openPage(url = base, { width = 1280, height = 1000, init = null, serviceWorkers = 'allow', before = null, permissions = [] } = {}) {
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width, height }, serviceWorkers, permissions });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  if (before) await before(page);
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.requested = [];
  page.on('request', (r) => {
    page.requested.push(r.url());
    const own = [url.slice(0, 20), 'blob:', 'data:'].some((start) => r.url().startsWith(start));
    if (!own) problems.push('request to ' + r.url());
  });
  page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(r.status() + ': ' + r.url()); });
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

async function download(page, name = 'TARNWICK.COM') {
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  assert.strictEqual(saved.suggestedFilename(), name);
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

// Screenshots of the page as it is at each of the three sizes a person uses, to look at; at each
// the page scrolls nothing sideways. The page is left at its first size.
const SIZES = [[1280, 800], [768, 1024], [390, 844]];
async function shots(page, name) {
  const was = page.viewportSize();
  const folder = path.join(path.dirname(screenshotPath), 'screens');
  fs.mkdirSync(folder, { recursive: true });
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const sideways = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(sideways <= 0, name + ' at ' + width + ': sideways by ' + sideways);
    await page.screenshot({ path: path.join(folder, name + '-' + width + 'x' + height + '.png') });
  }
  await page.setViewportSize(was);
}

// The contrast of two CSS colours "rgb(r, g, b)" or "#rrggbb", as WCAG reckons it.
const channels = (c) => (c.startsWith('#') ? [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)) : c.match(/\d+/g).slice(0, 3).map(Number));
const hexOf = (c) => '#' + channels(c).map((n) => n.toString(16).padStart(2, '0')).join('');
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = channels(c).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The list of changes a native run by name printed, as the page shows it in #changes.
function changeList(stdout) {
  const lines = stdout.split('\n');
  const from = lines.findIndex((l) => /changed:$/.test(l));
  const to = lines.findIndex((l, i) => i > from && !l.trim());
  return lines.slice(from + 1, to).map((l) => l.replace(/^ {4}/, '')).join('\n');
}

// A golden run's answers after the first, the driver's name: the page gives the name itself.
const answersOf = (name) => fs.readFileSync(path.join(golden, name), 'latin1').split('\n').slice(1, -1);

test('a dialogue typed into the page downloads the bytes the native program writes', { timeout: 120000 }, async () => {
  const host = await serveSite();
  const asked = [];
  host.on('request', (r) => asked.push(r.url));
  const page = await openPage(host.base);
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
  assert.ok(asked.includes('/kormix-http.wasm'), asked.join(' '));
  assert.ok(!asked.includes('/kormix.js'));
  await page.context().close();
  host.close();
});

// Keeps every text the dialogue's live region is given, in window.announced.
const recordAnnouncements = () => {
  window.announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => window.announced.push(document.querySelector('#announce').textContent))
      .observe(document.querySelector('#announce'), { childList: true, characterData: true, subtree: true });
  });
};

test('with a resident copy the screen shows the probe, each key wait and the update, and the bytes match the simulator', { timeout: 120000 }, async () => {
  // A driver named as the simulator's memory file once was: the page's own files are no names of the user's.
  const dir = fs.mkdtempSync(path.join(scratch, 'memory-'));
  const named = path.join(dir, 'memory.img');
  fs.copyFileSync(sample, named);
  const page = await openPage(base, { init: recordAnnouncements });
  await page.check('#resident');
  await page.setInputFiles('#driver-file', named);
  await page.waitForSelector('body[data-waiting="key"]');
  // The probe's words, on the screen and to a screen reader, before the first key wait.
  const screenText = () => page.$$eval('#console .row', (rows) => rows.map((r) => r.textContent.trimEnd()).join('\n'));
  assert.match(await screenText(), /Memory driver active, interrupt vector cannot be changed\.\n[^]*Press any key to continue/);
  assert.ok((await page.evaluate(() => window.announced.join('\n'))).includes('Memory driver active, interrupt vector cannot be changed.'));
  await shots(page, 'resident');
  const answers = ['1'];  // Release 9 at the colour model
  assert.strictEqual(await answerDialogue(page, answers), 0);
  assert.match(page.given, /^xx1\n/, 'a key for each of the two menus a resident copy holds');
  // The update's words, on the screen and read out.
  assert.match(await screenText(), /There is a driver in memory - attempting to modify parameters\./);
  assert.ok((await page.evaluate(() => window.announced.join('\n'))).includes('There is a driver in memory'));
  const memory = await residentMemory(fs.readFileSync(sample));
  const expected = nativeResult('sim', ['--memory', 'kormix-memory.img'], page.given, memory, named);
  assert.ok(!expected.equals(fs.readFileSync(sample)), 'the answers change the driver');
  sameBytes(await download(page, 'memory.img'), expected);
  assert.deepStrictEqual(page.problems, []);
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
  assert.match(await refusal.textContent(), /"3G" is not taken here: type one or two hexadecimal digits/);
  assert.strictEqual(await page.evaluate(() => document.querySelector('.refusal').parentElement.querySelector('[name]').name), 'palette.3');
  assert.ok(await page.isDisabled('#download'));
  assert.match(await page.textContent('#busy'), /Nothing was changed/);

  // The same fields, now sound, with a row of the resolution menu.
  await page.fill('[name="palette.3"]', '3F');
  await page.selectOption('[name="resolution"]', '4');
  await page.click('#apply');
  await page.waitForSelector('#download:enabled');
  assert.match(await page.textContent('#changes pre'), /palette\.3: +12H -> 3FH/);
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
  assert.ok(await page.isDisabled('#download'));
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
    // Light blue text, the headings', is drawn lighter to read on black; the rest as the PC has them.
    if ((a & 15) !== 9) assert.strictEqual(cell.color, rgb(PC_COLORS[a & 15]), 'text of attribute ' + cell.attribute);
    else assert.ok(contrast(cell.color, cell.background) >= 4.5, 'heading contrast ' + cell.color + ' on ' + cell.background);
    assert.strictEqual(cell.background, rgb(PC_COLORS[(a >> 4) & 7]), 'background of attribute ' + cell.attribute);
  }
  assert.ok(attributes.has('09') && attributes.has('07'), 'the banner and ordinary text: ' + [...attributes]);
  fs.mkdirSync(path.dirname(screenshotPath), { recursive: true });
  const picture = await page.screenshot({ path: screenshotPath, fullPage: true });
  // On the picture itself: a cell of text holds its foreground colour on its background.
  for (const wanted of ['09', '07']) {
    const cell = cells.find((c) => c.attribute === wanted && c.text.trim().length > 3);
    const a = parseInt(wanted, 16);
    const fg = a === 9 ? cells.find((c) => c.attribute === wanted).color : PC_COLORS[a & 15];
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
    }, { png: picture.toString('base64'), box: cell.box, fg: hexOf(fg), bg: PC_COLORS[(a >> 4) & 7] });
    assert.ok(counts.fgCount > 10, 'attribute ' + wanted + ' text pixels: ' + JSON.stringify(counts));
    assert.ok(counts.bgCount > counts.total / 2, 'attribute ' + wanted + ' background pixels: ' + JSON.stringify(counts));
  }
  await page.context().close();
});

// ---- the form, the download, names, the module, the layout, the colours, the console ----------

// The form has read the driver (again) after `fills` earlier readings.
const formRead = (page, fills = 0) => page.waitForFunction((n) => Number(document.querySelector('#settings').dataset.fills || 0) > n, fills, { timeout: 30000 });
const fillsOf = (page) => page.evaluate(() => Number(document.querySelector('#settings').dataset.fills || 0));
const settled = (page) => page.waitForFunction(() => !document.querySelector('#settings').hasAttribute('aria-busy'), null, { timeout: 30000 });

// The ids of the controls Tab reaches, in order, from the top of the page.
async function tabStops(page, most = 60) {
  await page.focus('#driver-file');
  const stops = ['driver-file'];
  for (let i = 0; i < most; i++) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    if (id === 'BODY' || stops.includes(id)) break;
    stops.push(id);
  }
  return stops;
}

test('on a 4-colour driver a 16-colour row and a colour model apply together, as --set does', { timeout: 120000 }, async () => {
  const four = nativeDriver('FOUR.COM', ['--set', 'resolution=6']);
  const page = await openPage();
  await page.setInputFiles('#driver-file', four);
  await formRead(page);
  // The 4-colour mode asks no colour model: no field for it, and the program's note says why.
  assert.ok(!(await page.isVisible('[name="color-model"]')));
  assert.match(await page.textContent('#fields'), /no colour model is asked/);
  // Every row the dialogue and --set take is offered, also the two its menu does not list.
  const rows = await page.$$eval('[name="resolution"] option', (os) => os.map((o) => o.value));
  assert.deepStrictEqual(rows.filter((r) => /^\d$/.test(r)), ['1', '2', '3', '4', '5', '6', '7']);
  await page.selectOption('[name="resolution"]', '1');
  // At once: the colour model opens, enabled, and the colours are those of the 16-colour mode.
  await page.waitForSelector('[name="color-model"]:enabled', { timeout: 20000 });
  assert.strictEqual(await page.$$eval('#settings fieldset:disabled', (f) => f.length), 0);
  assert.ok(await page.isVisible('[name="palette.15"]'), 'the 16 registers of the mode chosen');
  await page.selectOption('[name="color-model"]', '9');
  // Enter in a field applies the form; the focus stays in that field.
  const fills = await fillsOf(page);
  await page.focus('[name="vector"]');
  await page.keyboard.press('Enter');
  await formRead(page, fills);
  assert.strictEqual(await page.evaluate(() => document.activeElement.name), 'vector');
  const expected = nativeResult('install', ['--set', 'resolution=1', '--set', 'color-model=9'], '', null, four);
  assert.strictEqual((await page.textContent('#changes pre')).trim(), changeList(expected.stdout));
  sameBytes(await download(page, 'FOUR.COM'), expected);
  // The form reads the driver as it is now: 16 colours, a colour model, 16 palette registers.
  assert.strictEqual(await page.inputValue('[name="color-model"]'), '9');
  assert.ok(await page.isVisible('[name="palette.15"]'));
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('a row of another number of colours shows at once the fields and values of that mode, and applies with them as --set does', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  await page.selectOption('[name="resolution"]', '6');
  await page.waitForFunction(() => /\(0 to 3\)/.test(document.querySelector('label[for="setting-screen-border"]').textContent), null, { timeout: 20000 });
  // The values the dialogue would show after that row: the native --set's re-mapped ones.
  const remapped = nativeShow(nativeDriver('SIX.COM', ['--set', 'resolution=6']));
  for (const [name, value] of Object.entries(remapped.screen)) {
    assert.strictEqual(await page.inputValue('[name="screen.' + name + '"]'), String(value), 'screen.' + name);
  }
  assert.ok(await page.isEnabled('[name="screen.border"]'));
  assert.ok(!(await page.isVisible('[name="color-model"]')), 'no colour model in a 4-colour mode');
  assert.ok(!(await page.isVisible('[name="palette.4"]')), 'four registers');
  await page.fill('[name="screen.border"]', '2');
  const fills = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, fills);
  sameBytes(await download(page), nativeResult('install', ['--set', 'resolution=6', '--set', 'screen.border=2'], ''));
  await page.context().close();
});

test('a refusal names each refused field, links to it and marks it with the program\'s reason', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  await page.fill('[name="palette.3"]', '3G');
  await page.fill('[name="vector"]', 'ZZ');
  await page.fill('[name="screen.border"]', '4');
  await page.click('#apply');
  await settled(page);
  const links = await page.$$eval('#changes a', (as) => as.map((a) => a.textContent));
  assert.deepStrictEqual(links.sort(), ['palette.3', 'vector']);
  assert.match(await page.textContent('#changes'), /2 fields were not taken/);
  for (const key of ['palette.3', 'vector']) {
    const marked = await page.$eval('[name="' + key + '"]', (c) => ({ invalid: c.getAttribute('aria-invalid'),
      note: document.getElementById(c.getAttribute('aria-describedby')).textContent }));
    assert.strictEqual(marked.invalid, 'true', key);
    // In the page's words, not the command line's.
    assert.match(marked.note, /is not taken here: type one or two hexadecimal digits/, key);
    assert.doesNotMatch(marked.note, /as its question takes it|--set/, key);
  }
  assert.strictEqual(await page.getAttribute('[name="screen.border"]', 'aria-invalid'), null);
  await page.click('#changes a:text("palette.3")');
  assert.strictEqual(await page.evaluate(() => document.activeElement.name), 'palette.3');
  assert.ok(await page.isDisabled('#download'), 'nothing to download');
  // The native program refuses the same set.
  assert.throws(() => nativeResult('install', ['--set', 'palette.3=3G', '--set', 'vector=ZZ', '--set', 'screen.border=4'], ''), /palette\.3|vector/);
  await page.context().close();
});

test('the download is a button: no tab stop while there is nothing, Enter and Space when there is', { timeout: 120000 }, async () => {
  const page = await openPage();
  assert.ok(await page.isDisabled('#download'));
  assert.ok(!(await tabStops(page)).includes('download'));
  await page.setInputFiles('#driver-file', sample);
  assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
  const expected = nativeResult('install', [], page.given);
  assert.ok((await tabStops(page)).includes('download'));
  for (const key of ['Enter', ' ']) {
    await page.focus('#download');
    const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press(key)]);
    assert.strictEqual(saved.suggestedFilename(), 'TARNWICK.COM');
    sameBytes(fs.readFileSync(await saved.path()), expected, 'downloaded with ' + JSON.stringify(key));
  }
  // A file that is no driver: nothing to download, no tab stop, and the keys download nothing.
  const foreign = path.join(scratch, 'PLAIN.COM');
  fs.writeFileSync(foreign, Buffer.from('plain text, no driver '.repeat(4)));
  await page.setInputFiles('#driver-file', foreign);
  assert.strictEqual(await answerDialogue(page, []), 1);
  assert.ok(await page.isDisabled('#download'));
  assert.ok(!(await tabStops(page)).includes('download'));
  let downloads = 0;
  page.on('download', () => downloads++);
  await page.evaluate(() => document.activeElement.blur());
  await page.focus('#download');
  await page.keyboard.press('Enter');
  await page.keyboard.press(' ');
  await page.evaluate(() => document.querySelector('#download').click());
  // Something later that surely comes: a new file's first question.
  await page.setInputFiles('#driver-file', sample);
  await page.waitForSelector('body[data-waiting="line"]');
  assert.strictEqual(downloads, 0);
  await page.context().close();
});

test('a driver whose name begins with a dash is the operand, as natively', { timeout: 120000 }, async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'dash-'));
  const dashed = path.join(dir, '-h.COM');
  fs.copyFileSync(sample, dashed);
  const page = await openPage();
  await page.setInputFiles('#driver-file', dashed);
  assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
  sameBytes(await download(page, '-h.COM'), nativeResult('install', [], page.given, null, dashed));
  await formRead(page);
  assert.strictEqual(await page.inputValue('[name="vector"]'), nativeShow(dashed).vector.toString(16).toUpperCase());
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

// The native program's --show --json of a driver.
function nativeShow(driver) {
  const dir = fs.mkdtempSync(path.join(scratch, 'show-'));
  const name = path.basename(driver);
  fs.copyFileSync(driver, path.join(dir, name));
  return JSON.parse(execFileSync(path.join(native, 'kormix-install'), ['--show', '--json', '--', name], { cwd: dir }).toString());
}

// Counts the compiles of WebAssembly modules and the instances made from compiled ones.
const countCompiles = () => {
  window.compiles = 0;
  window.instances = 0;
  for (const name of ['compile', 'compileStreaming', 'instantiateStreaming']) {
    const f = WebAssembly[name];
    WebAssembly[name] = function counted(...a) { window.compiles++; return f.apply(this, a); };
  }
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function counted(source, ...rest) {
    if (source instanceof WebAssembly.Module) window.instances++; else window.compiles++;
    return instantiate.call(this, source, ...rest);
  };
};

test('the module is fetched and compiled once per page load, a fresh instance for each run', { timeout: 180000 }, async () => {
  const host = await serveSite();
  const hits = new Map();
  host.on('request', (r) => hits.set(r.url, (hits.get(r.url) || 0) + 1));
  try {
    for (const url of [host.base, 'file://' + path.join(site, 'index.html')]) {
      const page = await openPage(url, { init: countCompiles });
      await page.setInputFiles('#driver-file', sample);
      assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
      await page.click('#restart');
      await page.waitForSelector('body[data-waiting="line"]');
      await formRead(page);
      const fills = await fillsOf(page);
      await page.fill('[name="prompt-lines"]', '7');
      await page.click('#apply');
      await formRead(page, fills);
      const counted = await page.evaluate(() => ({ compiles: window.compiles, instances: window.instances }));
      assert.strictEqual(counted.compiles, 1, url + ': ' + JSON.stringify(counted));
      assert.ok(counted.instances >= 6, url + ': ' + JSON.stringify(counted));
      if (url.startsWith('http')) {
        assert.strictEqual(hits.get('/kormix-http.wasm'), 1);
        // What a first load takes from the host, gzipped, stays within 300 KB. What a disk image
        // needs is kept by the worker in the background, once the page's own module has come.
        const zlib = require('zlib');
        const order = [...hits.keys()];
        const later = ['/kormix-page-image.js', '/kormix-image-http.js', '/kormix-image-http.wasm'];
        for (const file of later) assert.ok(!order.includes(file) || order.indexOf(file) > order.indexOf('/kormix-http.wasm'), file + ' after the module: ' + order);
        const sent = order.filter((u) => !later.includes(u)).map((u) => path.join(site, u === '/' ? 'index.html' : u)).filter((f) => fs.existsSync(f));
        const transfer = sent.reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(f), { level: 9 }).length, 0);
        assert.ok(transfer <= 300 * 1024, 'the page takes ' + transfer + ' bytes gzipped: ' + [...hits.keys()]);
        assert.ok(sent.some((f) => f.endsWith('kormix-http.wasm')) && sent.some((f) => f.endsWith('kormix-page.js')));
        await page.reload();
        await page.setInputFiles('#driver-file', sample);
        await page.waitForSelector('body[data-waiting="line"]');
        assert.strictEqual(hits.get('/kormix-http.wasm'), 2, 'one fetch for the second load');
        assert.strictEqual(await page.evaluate(() => window.compiles), 1);
      }
      assert.deepStrictEqual(page.problems, []);
      await page.context().close();
    }
  } finally {
    host.close();
  }
});

test('a module that does not load is said in words, and trying again works once the network is back', { timeout: 60000 }, async () => {
  // No service worker, which would fetch the module past the route.
  const page = await openPage(base, { serviceWorkers: 'block', before: (p) => p.route('**/kormix-http.wasm', (route) => route.abort('internetdisconnected')) });
  await page.waitForSelector('#module-state:visible');
  assert.match(await page.textContent('#module-words'), /could not be started: its files could not be fetched, so the network may be down/);
  await page.setInputFiles('#driver-file', sample);
  await page.waitForSelector('body[data-exit="module"]');
  assert.match(await page.textContent('#fields'), /cannot be read while the installer is not started/);
  await page.unroute('**/kormix-http.wasm');
  await page.click('#retry');
  await page.waitForSelector('body[data-waiting="line"]');
  assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
  sameBytes(await download(page), nativeResult('install', [], page.given));
  await formRead(page);
  assert.ok(await page.isHidden('#module-state'));
  await page.context().close();
});

test('from a web host the page works offline from a first visit that put no driver in', { timeout: 120000 }, async () => {
  const host = await serveSite();
  const page = await openPage(host.base);
  // The page says when it is ready; no driver was put in.
  await page.waitForSelector('body[data-offline="ready"]', { timeout: 30000 });
  assert.match(await page.textContent('#offline-state'), /Ready to work offline/);
  await new Promise((resolve) => { host.close(resolve); host.closeAllConnections(); });
  page.problems.length = 0;
  await page.reload();
  await page.setInputFiles('#driver-file', sample);
  assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
  sameBytes(await download(page), nativeResult('install', [], page.given));
  await formRead(page);
  assert.strictEqual(await page.isHidden('#module-state'), true);
  assert.match(await page.textContent('#version'), /^kormix-install \d/);
  // A disk image too, whose module the worker kept in the background.
  if (!missingTool) {
    await page.setInputFiles('#driver-file', diskImages().floppy);
    await chooseInImage(page, 'A:\\OTHER.COM');
    assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
    sameBytes(await download(page, 'floppy.img'), nativeOnImage(diskImages().floppy, ['--', 'A:\\OTHER.COM'], page.given).bytes, 'the image offline');
  }
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('on a 390 x 844 phone nothing scrolls sideways, the screen stays legible, the form is one column', { timeout: 120000 }, async () => {
  const page = await openPage(base, { width: 390, height: 844 });
  const sideways = () => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(await page.isHidden('#console'), 'no empty console before a file');
  assert.ok((await sideways()) <= 0);
  // While a file is dragged over the page, the drop zone says where it goes; dropped, it is in.
  const dragged = await page.evaluateHandle(() => {
    const d = new DataTransfer();
    d.items.add(new File([new Uint8Array(8)], 'X.COM'));
    return d;
  });
  await page.dispatchEvent('#drop-zone', 'dragenter', { dataTransfer: dragged });
  assert.ok(await page.isVisible('.drop-hint'));
  await page.dispatchEvent('#drop-zone', 'dragleave', { dataTransfer: dragged });
  assert.ok(await page.isHidden('.drop-hint'));
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  await page.waitForSelector('body[data-waiting="line"]');
  assert.strictEqual(await page.textContent('#file-name'), 'TARNWICK.COM, ' + fs.statSync(sample).size + ' bytes');
  assert.ok((await sideways()) <= 0, 'sideways by ' + (await sideways()));
  const font = await page.$eval('#console', (c) => parseFloat(getComputedStyle(c).fontSize));
  assert.ok(font >= 12, 'console font ' + font + ' px');
  const lefts = await page.$$eval('fieldset[data-group="screen"] .field', (fs) => [...new Set(fs.map((f) => Math.round(f.getBoundingClientRect().left)))]);
  assert.strictEqual(lefts.length, 1, 'one column: ' + lefts);
  for (const selector of ['#apply', '[name="palette.15"]', '.drawing-grid button:last-of-type']) {
    const box = await page.$eval(selector, (e) => { const r = e.getBoundingClientRect(); return { left: r.left, right: r.right }; });
    assert.ok(box.left >= 0 && box.right <= 390, selector + ' ' + JSON.stringify(box));
  }
  await page.screenshot({ path: path.join(path.dirname(screenshotPath), 'page-phone.png') });
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('nothing is lost without asking: edits survive a dialogue, Apply asks first, a field typed meanwhile stays', { timeout: 180000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  // An edit not applied survives a dialogue that changes the driver.
  await page.fill('[name="screen.border"]', '4');
  let fills = await fillsOf(page);
  assert.strictEqual(await answerDialogue(page, ['7B']), 0);
  const afterDialogue = path.join(fs.mkdtempSync(path.join(scratch, 'lost-')), 'TARNWICK.COM');
  fs.writeFileSync(afterDialogue, nativeResult('install', [], page.given));
  await formRead(page, fills);
  assert.strictEqual(await page.inputValue('[name="vector"]'), '7B', 'the dialogue\'s result is read');
  assert.strictEqual(await page.inputValue('[name="screen.border"]'), '4', 'the edit is kept');

  // Apply while the dialogue has answers asks first; no keeps the dialogue and the form as they are.
  await page.click('#restart');
  await page.waitForSelector('body[data-waiting="line"]');
  await page.fill('#answer', '7C');
  await page.press('#answer', 'Enter');
  await page.waitForFunction(() => Number(document.body.dataset.waits) === 2 && document.body.dataset.waiting);
  const asked = [];
  page.once('dialog', (d) => { asked.push(d.message()); d.dismiss(); });
  await page.click('#apply');
  await page.waitForFunction(() => true);
  assert.match(asked[0] || '', /1 answer so far/);
  assert.strictEqual(await page.getAttribute('body', 'data-waits'), '2', 'the dialogue goes on');
  assert.strictEqual(await page.inputValue('[name="screen.border"]'), '4');

  // Yes: one run with the edits; a field typed while it runs keeps what was typed.
  page.once('dialog', (d) => d.accept());
  fills = await fillsOf(page);
  const typedDuring = await page.evaluate(() => {
    document.querySelector('#apply').click();
    const busy = document.querySelector('#settings').getAttribute('aria-busy');
    const cursor = document.querySelector('[name="screen.cursor"]');
    cursor.value = '9';
    cursor.dispatchEvent(new Event('input', { bubbles: true }));
    return busy;
  });
  assert.strictEqual(typedDuring, 'true', 'a busy sign while the run goes');
  await formRead(page, fills);
  await settled(page);
  assert.match(await page.textContent('#changes'), /screen\.border: +1 -> 4/);
  assert.strictEqual(await page.inputValue('[name="screen.cursor"]'), '9', 'typed during the run');
  assert.strictEqual(await page.inputValue('[name="screen.border"]'), '4');
  // Leaving with the changed driver not downloaded asks; downloaded, it does not.
  const kinds = [];
  page.on('dialog', (d) => { kinds.push(d.type()); d.dismiss(); });
  await page.close({ runBeforeUnload: true });
  await page.waitForFunction(() => true);
  assert.deepStrictEqual(kinds, ['beforeunload']);
  const expected = nativeResult('install', ['--set', 'screen.border=4'], '', null, afterDialogue);
  sameBytes(await download(page), expected);
  // screen.cursor, typed during the run, is still a change to apply.
  fills = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, fills);
  assert.match(await page.textContent('#changes'), /screen\.cursor: +2 -> 9/);
  await download(page);
  const closed = new Promise((resolve) => page.once('close', resolve));
  await page.close({ runBeforeUnload: true });
  await closed;
  assert.deepStrictEqual(kinds, ['beforeunload']);
  await page.context().close();
});

test('only the fields a driver\'s run asks are shown', { timeout: 120000 }, async () => {
  const older = path.join(scratch, 'OLDER.COM');
  const bytes = fs.readFileSync(sample);
  bytes.writeUInt16LE(0x6160, 4);
  fs.writeFileSync(older, bytes);
  assert.strictEqual(nativeShow(older).facts.kind, 'older');
  const page = await openPage();
  await page.setInputFiles('#driver-file', older);
  await formRead(page);
  const fields = await page.$$eval('#settings [name]', (cs) => cs.map((c) => [c.name, c.value]));
  for (const [key, value] of fields) {
    assert.ok(!/^(resolution|autoshade|screen\.|palette\.|drawing\.)/.test(key), key + ' is not asked of an older driver');
    assert.ok(value !== '' && value !== 'null', key + ' = ' + JSON.stringify(value));
  }
  assert.ok(fields.some(([key]) => key === 'vector') && fields.some(([key]) => key === 'prompt-lines'), JSON.stringify(fields));
  assert.match(await page.textContent('#fields'), /older kind/);
  await page.context().close();
});

// The standard palette register values of the 16 PC colours: on the board, value n of this list
// shows as PC colour n.
const STANDARD_REGISTERS = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63];
const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');

test('the colours are swatches of what the driver shows, through its palette and the 4-colour mapping', { timeout: 180000 }, async () => {
  const standard = nativeDriver('STANDARD.COM', STANDARD_REGISTERS.flatMap((v, i) => ['--set', 'palette.' + i + '=' + hex2(v)]));
  const page = await openPage();
  await page.setInputFiles('#driver-file', standard);
  await formRead(page);
  // Every id once, and every visible field named by its label.
  const ids = await page.$$eval('[id]', (es) => es.map((e) => e.id));
  assert.deepStrictEqual(ids.filter((id, i) => ids.indexOf(id) !== i), []);
  assert.deepStrictEqual(await page.$$eval('#settings input:not([type="hidden"]), #settings select', (cs) => cs.filter((c) => !c.labels.length).map((c) => c.name)), []);
  const colorOf = (selector) => page.$eval(selector, (e) => e.dataset.color);
  for (let i = 0; i < 16; i++) assert.strictEqual(await colorOf('.swatch[data-for="palette.' + i + '"]'), PC_COLORS[i], 'palette.' + i);
  const shown = nativeShow(standard);
  for (const [name, value] of Object.entries(shown.screen)) {
    assert.strictEqual(await colorOf('.swatch[data-for="screen.' + name + '"]'), PC_COLORS[value], 'screen.' + name);
  }
  for (const n of [1, 7, 100, 255]) assert.strictEqual(await colorOf('#setting-drawing-' + n), PC_COLORS[shown.drawing[n]], 'drawing.' + n);
  // The label is the question's own text, with the key and the range.
  assert.strictEqual((await page.textContent('label[for="setting-screen-border"]')).replace(/\s+/g, ' '), 'Enter Border Color screen.border (0 to 15)');
  // Colours are spoken by name.
  assert.strictEqual(await page.textContent('#setting-screen-border-spoken'), 'shows as ' + ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'light grey', 'dark grey', 'light blue', 'light green', 'light cyan', 'light red', 'light magenta', 'yellow', 'white'][shown.screen.border]);
  // A register edited in the form repaints what shows through it.
  await page.fill('[name="palette.' + shown.screen.border + '"]', '3F');
  assert.strictEqual(await colorOf('.swatch[data-for="screen.border"]'), '#ffffff');
  await page.fill('[name="palette.' + shown.screen.border + '"]', hex2(STANDARD_REGISTERS[shown.screen.border]));
  // A drawing colour picked from the 16, named with its number, applied as --set takes it.
  await page.click('#setting-drawing-17');
  await page.click('.picker button[data-value="4"]');
  assert.strictEqual(await page.inputValue('[name="drawing.17"]'), '4');
  assert.match(await page.getAttribute('#setting-drawing-17', 'aria-label'), /^Enter drawing color 17: 4, shows as red/);
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'setting-drawing-17', 'the focus back on the entry');
  const fills = await fillsOf(page);
  await page.keyboard.press('ArrowRight');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'setting-drawing-18');
  // From the keyboard: Enter opens the colours on the entry's own, Escape goes back unchanged.
  const before18 = await page.inputValue('[name="drawing.18"]');
  await page.keyboard.press('Enter');
  assert.strictEqual(await page.evaluate(() => document.activeElement.closest('.picker') && document.activeElement.dataset.value), before18);
  await page.keyboard.press('Escape');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'setting-drawing-18');
  assert.ok(await page.isHidden('.picker'));
  assert.strictEqual(await page.inputValue('[name="drawing.18"]'), before18);
  await page.click('#apply');
  await formRead(page, fills);
  sameBytes(await download(page, 'STANDARD.COM'), nativeResult('install', ['--set', 'drawing.17=4'], '', null, standard));
  await page.context().close();

  // The 4-colour mode: colour k is register palette.k, so 3 shows as the colour of palette.3.
  const four = nativeDriver('FOURSTD.COM', ['--set', 'resolution=6']);
  const four2 = path.join(scratch, 'FOURPAL.COM');
  fs.writeFileSync(four2, nativeResult('install', ['--set', 'palette.0=00', '--set', 'palette.1=01', '--set', 'palette.2=14', '--set', 'palette.3=3F'], '', null, four));
  const fourShown = nativeShow(four2);
  const page4 = await openPage();
  await page4.setInputFiles('#driver-file', four2);
  await formRead(page4);
  const fourColors = [PC_COLORS[0], PC_COLORS[1], PC_COLORS[6], PC_COLORS[15]];
  for (const [name, value] of Object.entries(fourShown.screen)) {
    const expected = typeof value === 'number' && value < 4 ? fourColors[value] : '';
    assert.strictEqual(await page4.$eval('.swatch[data-for="screen.' + name + '"]', (e) => e.dataset.color), expected, 'screen.' + name + ' = ' + value);
  }
  assert.strictEqual((await page4.textContent('label[for="setting-screen-border"]')).replace(/\s+/g, ' '), 'Enter Border Color screen.border (0 to 3)');
  await page4.click('#setting-drawing-5');
  assert.strictEqual(await page4.$$eval('.picker button', (b) => b.length), 4, 'four colours to pick from');
  await page4.context().close();
});

test('the console draws the PC\'s character set, announces each question once, and answers only when asked', { timeout: 120000 }, async () => {
  const dir = fs.mkdtempSync(path.join(scratch, 'name-'));
  const umlaut = path.join(dir, 'Ärger.COM');
  fs.copyFileSync(sample, umlaut);
  const page = await openPage(base, { init: () => {
    window.announced = [];
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(() => window.announced.push(document.querySelector('#announce').textContent))
        .observe(document.querySelector('#announce'), { childList: true, characterData: true, subtree: true });
    });
  } });
  // One live region for the dialogue, and the screen itself is none.
  assert.strictEqual(await page.$$eval('.dialogue [aria-live], .dialogue [role="log"], .dialogue [role="status"]', (e) => e.length), 1);
  await page.setInputFiles('#driver-file', umlaut);
  await page.waitForSelector('body[data-waiting="line"]');
  const rows = await page.$$eval('#console .row', (r) => r.map((row) => row.textContent).join('\n'));
  // The name's UTF-8 bytes, as the PC shows bytes above 127.
  assert.ok(rows.includes('\u251c\u00e4rger.COM'), rows);
  assert.ok(!rows.includes('\u00c3'), 'no bytes read as Latin-1');
  assert.strictEqual(await page.getAttribute('#answer', 'readonly'), null, 'a question waits');
  await page.fill('#answer', '');
  await page.press('#answer', 'Enter');
  await page.waitForFunction(() => Number(document.body.dataset.waits) >= 2 && document.body.dataset.waiting);
  const announced = await page.evaluate(() => window.announced);
  assert.strictEqual(announced.filter((a) => a.includes('Input desired interrupt vector no')).length, 1, JSON.stringify(announced));
  assert.match(announced[announced.length - 1], /Resolution Data/);
  assert.ok(!announced[announced.length - 1].includes('interrupt vector'), 'the question before is not read again');
  // Typed text goes to the program as UTF-8, as from a terminal, and shows as the PC shows it.
  await page.fill('#answer', '\u00e9');
  await page.press('#answer', 'Enter');
  await page.waitForFunction(() => Number(document.body.dataset.waits) >= 3 && document.body.dataset.waiting);
  assert.ok((await page.textContent('#console')).includes('\u251c\u2310'), 'the two bytes of the typed letter');
  assert.strictEqual(await answerDialogue(page, ['2']), 0);  // a change, at the rendering resolution's menu
  sameBytes(await download(page, 'Ärger.COM'), nativeResult('install', [], '\n\u00e9\n' + page.given, null, umlaut));
  assert.strictEqual(await page.getAttribute('#answer', 'readonly'), '', 'no question waits');
  await page.type('#answer', 'abc');
  assert.strictEqual(await page.inputValue('#answer'), '');
  // The favicon is served: no failed request anywhere.
  assert.strictEqual(await page.evaluate(async () => (await fetch(document.querySelector('link[rel="icon"]').href)).status), 200);
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('random form edits download what --set writes with the same fields, or are refused as natively', { timeout: 300000 }, async () => {
  let seed = 26;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const page = await openPage();
  page.on('dialog', (d) => d.accept());  // a refused round's edits are dropped for the next file
  for (let round = 0; round < 12; round++) {
    await page.setInputFiles('#driver-file', sample);
    await formRead(page);
    const keys = await page.$$eval('#settings [name]', (cs) => cs.filter((c) => !c.matches(':disabled')).map((c) => c.name));
    const edits = new Map();
    for (let n = 1 + Math.floor(random() * 4); n > 0; n--) {
      const key = pick(keys);
      let value;
      if (key === 'resolution') value = pick(['1', '2', '3', '4', '5']);
      else if (key === 'autoshade') value = pick(['1', '2']);
      else if (key === 'color-model') value = pick(['9', '10']);
      else if (key === 'vector' || key.startsWith('palette.')) value = random() < 0.1 ? 'G1' : Math.floor(random() * 64).toString(16).toUpperCase();
      else value = random() < 0.1 ? 'x' : String(Math.floor(random() * 16));
      edits.set(key, value);
    }
    for (const [key, value] of edits) {
      await page.evaluate(({ key, value }) => {
        const c = document.querySelector('[name="' + key + '"]');
        c.value = value;
        c.dispatchEvent(new Event('input', { bubbles: true }));
      }, { key, value });
    }
    const fills = await fillsOf(page);
    await page.click('#apply');
    await settled(page);
    const args = [...edits].filter(([key, value]) => value !== '').flatMap(([key, value]) => ['--set', key + '=' + value]);
    let expected = null;
    try { expected = nativeResult('install', args, ''); } catch (e) { /* refused natively */ }
    const said = await page.textContent('#changes');
    if (expected && expected.equals(fs.readFileSync(sample))) {
      assert.match(said, /No (field|setting)/, args.join(' '));
    } else if (expected) {
      await formRead(page, fills).catch(async (e) => { throw new Error(args.join(' ') + ': ' + await page.textContent('#changes') + ' | ' + await page.textContent('#busy')); });
      assert.strictEqual((await page.textContent('#changes pre')).trim(), changeList(expected.stdout), args.join(' '));
      sameBytes(await download(page), expected, args.join(' '));
    } else {
      assert.match(said, /Nothing was changed: \d field/, args.join(' ') + ': ' + said);
      assert.ok(await page.isDisabled('#download'), args.join(' '));
    }
  }
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

// ---- work kept, the difference from the loaded file, focus, errors, habits, small tools -------

// Everything a person would lose or see changed: the file in, the fields, the dialogue, the boxes.
const snapshot = (page) => page.evaluate(() => ({
  file: document.querySelector('#file-name').textContent,
  fields: [...document.querySelectorAll('#settings [name]')].map((c) => c.name + '=' + c.value).join(' '),
  waits: document.body.dataset.waits,
  waiting: document.body.dataset.waiting || '',
  resident: document.querySelector('#resident').checked,
  download: document.querySelector('#download').disabled,
  screen: document.querySelector('#console').textContent,
}));

test('nothing is dropped without asking: each action that would drop work asks, and no leaves all as it was', { timeout: 300000 }, async () => {
  const foreign = path.join(scratch, 'OTHER.COM');
  fs.writeFileSync(foreign, Buffer.from('another file, no driver '.repeat(3)));
  // Each state's work, and which actions drop it.
  const STATES = {
    applied: { make: async (page) => { await page.fill('[name="prompt-lines"]', '7'); const f = await fillsOf(page); await page.click('#apply'); await formRead(page, f); await settled(page); }, asks: ['choose', 'drop'] },
    edited: { make: (page) => page.fill('[name="screen.border"]', '4'), asks: ['choose', 'drop'] },
    answered: { make: async (page) => { await page.fill('#answer', '7B'); await page.press('#answer', 'Enter'); await page.waitForFunction(() => document.body.dataset.waits === '2' && document.body.dataset.waiting); }, asks: ['choose', 'drop', 'restart', 'resident'] },
    downloaded: { make: async (page) => { await STATES.applied.make(page); await download(page); }, asks: [] },
  };
  const ACTIONS = {
    choose: (page) => page.setInputFiles('#driver-file', foreign),
    drop: (page) => page.evaluate(() => {
      const d = new DataTransfer();
      d.items.add(new File([new Uint8Array(40)], 'DROPPED.COM'));
      document.querySelector('#drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: d, bubbles: true, cancelable: true }));
    }),
    restart: (page) => page.click('#restart'),
    resident: (page) => page.click('#resident'),
  };
  const asked = [];
  for (const [state, { make, asks }] of Object.entries(STATES)) {
    const page = await openPage();
    await page.setInputFiles('#driver-file', sample);
    await formRead(page);
    await page.waitForSelector('body[data-waiting="line"]');
    await make(page);
    for (const [action, act] of Object.entries(ACTIONS)) {
      const before = await snapshot(page);
      const questions = [];
      const answer = (d) => { questions.push(d.message()); d.dismiss(); };
      page.on('dialog', answer);
      await act(page);  // a question comes while the action is handled
      page.off('dialog', answer);
      if (questions.length) asked.push(state + ' x ' + action);
      if (asks.includes(action)) {
        assert.match(questions[0] || '', /drops .*Drop (it|them) and go on\?/, state + ' x ' + action);
        assert.deepStrictEqual(await snapshot(page), before, state + ' x ' + action + ': all as it was');
      } else {
        // Nothing at stake: the action goes on at once.
        await page.waitForSelector('body[data-waiting], body[data-exit]', { state: 'attached' });
        if (action === 'resident') await page.click('#resident');
        if (action === 'restart' || action === 'resident') assert.strictEqual((await snapshot(page)).fields, before.fields, state + ' x ' + action + ': the form kept');
      }
    }
    // Yes drops it: the new file is in.
    if (asks.includes('choose')) {
      page.once('dialog', (d) => d.accept());
      await ACTIONS.choose(page);
      await page.waitForFunction(() => document.querySelector('#file-name').textContent.includes('OTHER.COM'));
    }
    await page.context().close();
  }
  const expected = Object.entries(STATES).flatMap(([state, { asks }]) => asks.map((action) => state + ' x ' + action));
  assert.deepStrictEqual(asked, expected);
});

test('a field\'s edit and all the form\'s edits are undone by their reset buttons', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  await page.fill('[name="screen.border"]', '4');
  await page.fill('[name="palette.3"]', '3F');
  assert.ok(await page.isVisible('.field[data-key="screen.border"] .undo'));
  await page.click('.field[data-key="screen.border"] .undo');
  assert.strictEqual(await page.inputValue('[name="screen.border"]'), '1');
  assert.strictEqual(await page.inputValue('[name="palette.3"]'), '3F', 'the other edit stays');
  assert.strictEqual(await page.evaluate(() => document.activeElement.name), 'screen.border');
  await page.click('#reset-form');
  assert.strictEqual(await page.inputValue('[name="palette.3"]'), '12');
  assert.ok(await page.isDisabled('#reset-form'));
  await page.click('#apply');
  assert.match(await page.textContent('#busy'), /No field was changed/);
  await page.context().close();
});

test('Changes is the difference from the file as loaded, after every Apply and dialogue, with marks and Download pointed to', { timeout: 180000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  assert.match(await page.textContent('#changes'), /No setting differs from TARNWICK\.COM as loaded/);
  for (const [key, value] of [['prompt-lines', '7'], ['screen.border', '4']]) {
    await page.fill('[name="' + key + '"]', value);
    const fills = await fillsOf(page);
    await page.click('#apply');
    await formRead(page, fills);
    await settled(page);
  }
  const both = nativeResult('install', ['--set', 'prompt-lines=7', '--set', 'screen.border=4'], '');
  assert.strictEqual((await page.textContent('#changes pre')).trim(), changeList(both.stdout), 'both Applies, not the last');
  // A dialogue that changes another setting: it is listed too.
  const afterApplies = path.join(fs.mkdtempSync(path.join(scratch, 'changes-')), 'TARNWICK.COM');
  fs.writeFileSync(afterApplies, both);
  const fills = await fillsOf(page);
  assert.strictEqual(await answerDialogue(page, ['7B']), 0);
  await formRead(page, fills);
  const all = nativeResult('install', ['--set', 'prompt-lines=7', '--set', 'screen.border=4', '--set', 'vector=7B'], '');
  assert.strictEqual((await page.textContent('#changes pre')).trim(), changeList(all.stdout));
  const said = await page.textContent('#changes');
  assert.match(said, /^Ready to download/);
  assert.doesNotMatch(said, /successfully modified/);
  // Marks on the changed fields, with what they were; none on the others.
  assert.strictEqual(await page.textContent('.field[data-key="prompt-lines"] .mark'), 'changed: 3 when loaded');
  assert.strictEqual(await page.textContent('.field[data-key="vector"] .mark'), 'changed: 7A when loaded');
  assert.strictEqual(await page.textContent('.field[data-key="screen.cursor"] .mark'), '');
  // Download is pointed to, beside the console and on the button.
  assert.ok(await page.isVisible('#dialogue-done button'));
  assert.ok(await page.$eval('#download', (b) => b.classList.contains('ready')));
  assert.strictEqual(await page.textContent('#ready'), 'Ready to download.');
  await shots(page, 'changes');
  sameBytes(await download(page), nativeResult('install', [], page.given, null, afterApplies));
  await page.context().close();
});

test('no control that takes the focus is under the sticky bar, at each size; the picker opens beside its entry', { timeout: 300000 }, async () => {
  for (const [width, height] of SIZES) {
    const page = await openPage(base, { width, height });
    await page.setInputFiles('#driver-file', sample);
    await formRead(page);
    await page.focus('#driver-file');
    const hidden = [];
    for (let stop = 0; stop < 120; stop++) {
      await page.keyboard.press('Tab');
      const where = await page.evaluate(() => {
        const e = document.activeElement;
        const bar = document.querySelector('.form-actions').getBoundingClientRect();
        const box = e.getBoundingClientRect();
        const under = !e.closest('.form-actions') && box.bottom > bar.top && box.top < bar.bottom;
        return { id: e.id || e.tagName, under, outside: box.bottom > innerHeight || box.top < 0 };
      });
      if (where.id === 'BODY' || where.id === 'version') break;
      if (where.under || where.outside) hidden.push(where.id);
    }
    assert.deepStrictEqual(hidden, [], width + 'x' + height);
    // The grid: numbered rows and columns; the picker beside the entry, the arrows within it.
    assert.deepStrictEqual(await page.$$eval('.drawing-grid .number.row', (ns) => ns.map((n) => n.textContent)), Array.from({ length: 16 }, (_, i) => String(i * 16)));
    assert.deepStrictEqual(await page.$$eval('.drawing-grid .number.column', (ns) => ns.map((n) => n.textContent)), Array.from({ length: 16 }, (_, i) => String(i)));
    await page.focus('#setting-drawing-200');
    await page.keyboard.press('Enter');
    const near = await page.evaluate(() => {
      const cell = document.querySelector('#setting-drawing-200').getBoundingClientRect();
      const picker = document.querySelector('.picker').getBoundingClientRect();
      const chosen = document.activeElement.getBoundingClientRect();
      const seen = document.elementFromPoint(chosen.left + chosen.width / 2, chosen.top + chosen.height / 2);
      return { gap: Math.max(picker.top - cell.bottom, cell.top - picker.bottom), across: picker.left < cell.right && picker.right > cell.left,
        seen: seen === document.activeElement, inside: picker.top >= 0 && picker.bottom <= innerHeight, focused: document.activeElement.dataset.value };
    });
    assert.ok(near.gap >= 0 && near.gap < 8 && near.across, width + ': ' + JSON.stringify(near));
    assert.ok(near.seen && near.inside, width + ': the picker in sight, not under the bar ' + JSON.stringify(near));
    await page.keyboard.press('ArrowRight');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.value), String(Number(near.focused) + 1));
    await page.keyboard.press('ArrowDown');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.value), String(Number(near.focused) + 9));
    if (width === 1280) await shots(page, 'picker');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'setting-drawing-200');
    await page.context().close();
  }
});

test('a file that is no driver, empty, damaged or far too large gets one plain message at once, and the file line a mark', { timeout: 180000 }, async () => {
  const huge = path.join(scratch, 'HUGE.COM');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 1536 * 1024 * 1024);  // sparse: 1.5 GB of nothing on the disk
  const files = [
    ['NOTES.COM', Buffer.from('some notes, no driver at all, and more words'), /is not a driver this page can configure/],
    ['EMPTY.COM', Buffer.alloc(0), /is empty: there is nothing in it to configure/],
    ['TINY.COM', fs.readFileSync(sample).subarray(0, 3), /holds only 3 bytes, too few for a driver/],
    ['CUT.COM', fs.readFileSync(sample).subarray(0, 100), /damaged or cut short/],
    ['HUGE.COM', null, /is not a driver this page can configure.*At 1\.5 GB it is also larger than any \.COM program can be/],
  ];
  const page = await openPage(base, { init: () => {
    window.bytesRead = 0;
    const arrayBuffer = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function counted() { window.bytesRead += this.size; return arrayBuffer.call(this); };
  } });
  for (const [name, bytes, words] of files) {
    const file = path.join(scratch, name);
    if (bytes) fs.writeFileSync(file, bytes);
    await page.evaluate(() => { window.bytesRead = 0; });
    await page.setInputFiles('#driver-file', file);
    await page.waitForSelector('#file-problem:visible');
    assert.match(await page.textContent('#file-problem'), words, name);
    assert.match(await page.textContent('#file-name'), new RegExp('^\u2716 ' + name.replace('.', '\\.') + ', .*: not a driver to configure$'));
    assert.doesNotMatch(await page.textContent('main'), /kormix-install: /, name + ': the command line\'s prefix');
    // At most the bytes a driver can use, and the last sector, where a disk image's container
    // keeps its footer.
    assert.ok(await page.evaluate(() => window.bytesRead) <= 65536 + 512, name + ': read ' + await page.evaluate(() => window.bytesRead));
    assert.ok(await page.isDisabled('#download'));
    if (name === 'NOTES.COM') await shots(page, 'no-driver');
  }
  // A large file whose start is a driver: its first bytes are configured, the rest comes back as it was.
  const big = path.join(scratch, 'BIG.COM');
  fs.writeFileSync(big, Buffer.concat([fs.readFileSync(sample), Buffer.alloc(300000, 0x5a)]));
  await page.setInputFiles('#driver-file', big);
  await page.waitForFunction(() => document.querySelector('#file-name').textContent.startsWith('BIG.COM'));
  assert.ok(await page.isHidden('#file-problem'));
  assert.strictEqual(await answerDialogue(page, answersOf('overview_run.answers')), 0);
  sameBytes(await download(page, 'BIG.COM'), nativeResult('install', [], page.given, null, big));
  fs.rmSync(huge);
  await page.context().close();
});

test('values a board does not mean are warned about on their fields, --strict refuses them, an emptied field keeps its value', { timeout: 120000 }, async () => {
  const page = await openPage();
  await page.setInputFiles('#driver-file', sample);
  await formRead(page);
  // Emptied: the value is kept, as the dialogue's empty answer keeps it.
  await page.fill('[name="screen.cursor"]', '');
  await page.press('[name="screen.cursor"]', 'Tab');
  assert.strictEqual(await page.inputValue('[name="screen.cursor"]'), '2');
  // A palette value beyond six bits says what the board makes of it.
  await page.fill('[name="palette.2"]', '7F');
  assert.match(await page.textContent('.field[data-key="palette.2"] .hint'), /7FH: the board takes only its low six bits, so it shows as 3FH, white/);
  await page.fill('[name="palette.2"]', '3E');
  // Strict: refused on the field, nothing written.
  await page.check('#strict');
  await page.fill('[name="screen.border"]', '16');
  await page.click('#apply');
  await settled(page);
  assert.match(await page.textContent('#refused-setting-screen-border'), /"16" is outside the board's range \(0 to 15\)/);
  assert.ok(await page.isDisabled('#download'));
  // Not strict: stored, with the range and what the driver will hold shown on each field.
  await page.uncheck('#strict');
  await page.fill('[name="prompt-lines"]', '-5');
  const fills = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, fills);
  await page.waitForSelector('#warned-setting-prompt-lines');
  assert.match(await page.textContent('#warned-setting-prompt-lines'), /^-5 is not a count the board takes \(0 to 99\): the driver will hold 251/);
  assert.match(await page.textContent('#warned-setting-screen-border'), /^16 is not a colour the board shows \(0 to 15\): the driver will hold 16, and what the board shows for it is not sure/);
  assert.match(await page.getAttribute('[name="prompt-lines"]', 'aria-describedby'), /warned-setting-prompt-lines/);
  await shots(page, 'warnings');
  sameBytes(await download(page), nativeResult('install', ['--set', 'screen.border=16', '--set', 'prompt-lines=-5'], ''));
  await page.context().close();
});

test('a phone and a screen reader: the question above the answer, 16 px fields, one announcement per Apply, reduced motion, dark', { timeout: 120000 }, async () => {
  const page = await openPage(base, { width: 390, height: 844, init: recordAnnouncements });
  await page.setInputFiles('#driver-file', sample);
  await page.waitForSelector('body[data-waiting="line"]');
  await formRead(page);
  // Fewer than 80 columns show: the question and its value stand above the answer box.
  assert.ok(await page.isVisible('#question'));
  assert.strictEqual(await page.textContent('#question'), 'Input desired interrupt vector no [7A]:');
  await page.fill('#answer', '');
  await page.press('#answer', 'Enter');
  await page.waitForFunction(() => document.body.dataset.waits === '2' && document.body.dataset.waiting);
  assert.strictEqual(await page.textContent('#question'), 'Enter selection [ 0]:');
  await shots(page, 'phone-question');
  for (const selector of ['#answer', '[name="vector"]', '[name="resolution"]']) {
    assert.ok(await page.$eval(selector, (e) => parseFloat(getComputedStyle(e).fontSize)) >= 16, selector);
  }
  // An Apply is said once, and its new dialogue reads out nothing until it is answered.
  const heard = await page.evaluate(() => window.announced.length);
  await page.fill('[name="prompt-lines"]', '5');
  page.once('dialog', (d) => d.accept());
  const fills = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, fills);
  await page.waitForFunction(() => document.body.dataset.waits === '1' && document.body.dataset.waiting);
  assert.strictEqual(await page.evaluate(() => window.announced.length), heard, 'the restarted dialogue is not read out');
  assert.match(await page.textContent('#busy'), /^Applied 1 field: ready to download\.$/);
  assert.strictEqual(await page.getAttribute('#changes', 'aria-live'), null, 'Changes is no second voice');
  // Reduced motion: nothing blinks or spins. Dark: dark page, legible text.
  await page.emulateMedia({ reducedMotion: 'reduce', colorScheme: 'dark' });
  const look = await page.evaluate(() => {
    const cell = document.createElement('span');
    cell.className = 'blink';
    document.querySelector('#console').append(cell);
    document.querySelector('#settings').setAttribute('aria-busy', 'true');
    const style = getComputedStyle(document.body);
    const result = { blink: getComputedStyle(cell).animationName, spin: getComputedStyle(document.querySelector('#busy'), '::before').animationName,
      background: style.backgroundColor, color: style.color };
    cell.remove();
    document.querySelector('#settings').removeAttribute('aria-busy');
    return result;
  });
  assert.strictEqual(look.blink, 'none');
  assert.strictEqual(look.spin, 'none');
  assert.ok(channels(look.background).every((c) => c < 60), 'a dark page: ' + look.background);
  assert.ok(contrast(look.color, look.background) >= 7, look.color + ' on ' + look.background);
  await shots(page, 'dark');
  await page.context().close();
});

test('small tools: the sample driver, the settings copied as --show text, a settings file loaded, Ctrl+S, the manifest, the version and manual', { timeout: 180000 }, async () => {
  const page = await openPage(base, { permissions: ['clipboard-read', 'clipboard-write'] });
  // The sample, synthesised as make-sample-driver writes it.
  await page.click('#sample');
  await formRead(page);
  assert.strictEqual(await page.textContent('#file-name'), 'TARNWICK.COM, 4608 bytes');
  await page.fill('[name="screen.border"]', '4');
  const fills = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, fills);
  await settled(page);
  // Ctrl+S downloads what a --set writes.
  const [saved] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
  const applied = nativeResult('install', ['--set', 'screen.border=4'], '');
  sameBytes(fs.readFileSync(await saved.path()), applied);
  // Copied: the native --show of the driver as it is now.
  await page.click('#copy-settings');
  await page.waitForFunction(() => /copied/.test(document.querySelector('#busy').textContent));
  const dir = fs.mkdtempSync(path.join(scratch, 'copy-'));
  fs.writeFileSync(path.join(dir, 'TARNWICK.COM'), applied);
  const shownText = execFileSync(path.join(native, 'kormix-install'), ['--show', '--', 'TARNWICK.COM'], { cwd: dir }).toString();
  assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), shownText);
  // A settings file, text and then JSON, goes into the form; Apply writes what --settings writes.
  const textFile = path.join(dir, 'mine.txt');
  fs.writeFileSync(textFile, 'prompt-lines=9\npalette.3=3F\n');
  await page.setInputFiles('#settings-file', textFile);
  await page.waitForFunction(() => /mine\.txt is in the form/.test(document.querySelector('#busy').textContent));
  assert.strictEqual(await page.inputValue('[name="prompt-lines"]'), '9');
  assert.strictEqual(await page.inputValue('[name="palette.3"]'), '3F');
  const jsonFile = path.join(dir, 'mine.json');
  fs.writeFileSync(jsonFile, JSON.stringify({ format: 1, 'prompt-lines': 8, screen: { cursor: 9 } }));
  await page.setInputFiles('#settings-file', jsonFile);
  await page.waitForFunction(() => /mine\.json is in the form/.test(document.querySelector('#busy').textContent));
  assert.strictEqual(await page.inputValue('[name="prompt-lines"]'), '8');
  assert.strictEqual(await page.inputValue('[name="screen.cursor"]'), '9');
  const more = await fillsOf(page);
  await page.click('#apply');
  await formRead(page, more);
  sameBytes(await download(page), nativeResult('install', ['--set', 'prompt-lines=8', '--set', 'palette.3=3F', '--set', 'screen.cursor=9'], '', null, path.join(dir, 'TARNWICK.COM')));
  // A settings file the program refuses is said so, naming the file, and the form is as it was.
  fs.writeFileSync(textFile, 'no-such-key=1\n');
  await page.setInputFiles('#settings-file', textFile);
  await page.waitForFunction(() => /mine\.txt was not taken/.test(document.querySelector('#busy').textContent));
  assert.doesNotMatch(await page.textContent('#busy'), /kormix-page\//);
  // The manifest, the version, the manual.
  const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel="manifest"]').href)).json());
  assert.strictEqual(manifest.name, 'kormix-install');
  assert.strictEqual(await page.textContent('#version'), execFileSync(path.join(native, 'kormix-install'), ['--version']).toString().split('\n')[0]);
  for (const link of await page.$$eval('footer a', (as) => as.map((a) => a.href))) {
    assert.match(await page.evaluate(async (href) => (await fetch(href)).text(), link), /kormix-install/);
  }
  await shots(page, 'tools');
  assert.deepStrictEqual(page.problems, []);
  await page.context().close();
});

test('axe-core finds no violation: the page with a driver, light and dark, a refusal, a file that is no driver, the picker, a disk image\'s drivers', { timeout: 180000 }, async () => {
  const axe = require.resolve('axe-core');
  const check = async (page, what) => {
    await page.addScriptTag({ path: axe });
    const found = await page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')));
    assert.deepStrictEqual(found, [], what);
  };
  for (const colorScheme of ['light', 'dark']) {
    const page = await openPage();
    await page.emulateMedia({ colorScheme });
    await page.setInputFiles('#driver-file', sample);
    await formRead(page);
    await page.waitForSelector('body[data-waiting="line"]');
    await check(page, colorScheme + ': a driver in');
    await page.fill('[name="vector"]', 'ZZ');
    await page.fill('[name="prompt-lines"]', '-5');
    await page.click('#apply');
    await settled(page);
    await check(page, colorScheme + ': a refusal');
    await page.focus('#setting-drawing-5');
    await page.keyboard.press('Enter');
    await check(page, colorScheme + ': the picker');
    page.on('dialog', (d) => d.accept());
    const foreign = path.join(scratch, 'PLAIN.COM');
    fs.writeFileSync(foreign, Buffer.from('plain text, no driver '.repeat(4)));
    await page.setInputFiles('#driver-file', foreign);
    await page.waitForSelector('#file-problem:visible');
    await check(page, colorScheme + ': no driver');
    if (!missingTool) {
      await page.setInputFiles('#driver-file', diskImages().floppy);
      await chooseInImage(page, 'A:\\ACAD\\KXDRV.COM');
      await check(page, colorScheme + ': a disk image\'s drivers');
    }
    await page.context().close();
  }
});

// ---- disk images --------------------------------------------------------------------------------

// Debian's tools, as the native tests run them, in the scratch folder.
const toolEnvironment = { ...process.env, MTOOLS_SKIP_CHECK: '1', PATH: process.env.PATH + ':/usr/sbin:/sbin' };
const tool = (name, args, input = '') => execFileSync(name, args, { cwd: scratch, env: toolEnvironment, input, timeout: 60000, stdio: ['pipe', 'pipe', 'pipe'] });
const installed = (name) => require('child_process').spawnSync('sh', ['-c', 'command -v ' + name], { env: toolEnvironment }).status === 0;
const missingTool = ['mkfs.fat', 'mcopy', 'mmd', 'mdel', 'mshowfat', 'sfdisk'].find((name) => !installed(name));
const needsTools = { skip: missingTool ? missingTool + ' is not installed' : false };

// The images, made once: a floppy whose driver in a folder lies in two pieces (so that its save
// goes through the journal) after another driver in the root; a 20 MiB hard disk whose one
// primary FAT16 partition holds the driver in a folder; and a floppy that holds none.
let madeImages = null;
function diskImages() {
  if (madeImages) return madeImages;
  const at = (name) => path.join(scratch, name);
  tool('mkfs.fat', ['-C', '-F', '12', at('floppy.img'), '1440']);
  fs.writeFileSync(at('gap.bin'), Buffer.alloc(3072));
  tool('mcopy', ['-i', at('floppy.img'), at('gap.bin'), '::GAP.BIN']);
  tool('mcopy', ['-i', at('floppy.img'), sample, '::OTHER.COM']);
  tool('mdel', ['-i', at('floppy.img'), '::GAP.BIN']);
  tool('mmd', ['-i', at('floppy.img'), '::ACAD']);
  tool('mcopy', ['-i', at('floppy.img'), sample, '::ACAD/KXDRV.COM']);
  fs.writeFileSync(at('disk.img'), Buffer.alloc(0));
  fs.truncateSync(at('disk.img'), 20 * 1048576);
  tool('sfdisk', ['--quiet', '--no-reread', '--no-tell-kernel', at('disk.img')], 'start=2048, type=6\n');
  tool('mkfs.fat', ['-F', '16', '--offset', '2048', at('disk.img'), String(20 * 1024 - 1024)]);
  tool('mmd', ['-i', at('disk.img') + '@@1048576', '::ACAD']);
  tool('mcopy', ['-i', at('disk.img') + '@@1048576', sample, '::ACAD/KXDRV.COM']);
  tool('mkfs.fat', ['-C', '-F', '12', at('empty.img'), '1440']);
  madeImages = { floppy: at('floppy.img'), disk: at('disk.img'), empty: at('empty.img') };
  return madeImages;
}

// The native program's run on a copy of `image` (in a folder of its own, which is kept for a
// later run): the image's bytes after it, its output, and the folder.
function nativeOnImage(image, args, answers = '', { program = 'install', memory = null, folder = null } = {}) {
  const dir = folder || fs.mkdtempSync(path.join(scratch, 'native-image-'));
  const name = path.basename(image);
  if (!folder) fs.copyFileSync(image, path.join(dir, name));
  if (memory) fs.writeFileSync(path.join(dir, 'kormix-memory.img'), memory);
  const binary = program === 'sim' ? path.join(native, 'tools/sim/kormix-install-sim') : path.join(native, 'kormix-install');
  const stdout = execFileSync(binary, ['--image', name, ...(memory ? ['--memory', 'kormix-memory.img'] : []), ...args], { cwd: dir, input: answers, stdio: ['pipe', 'pipe', 'pipe'] });
  return { bytes: fs.readFileSync(path.join(dir, name)), stdout: stdout.toString('latin1'), folder: dir };
}

// The drivers the native --find lists, each as the page names it in its list.
function nativeFound(image) {
  const listed = execFileSync(path.join(native, 'kormix-install'), ['--find', path.basename(image)], { cwd: path.dirname(image) }).toString();
  return listed.split('\n').filter(Boolean).map((line) => {
    const [, kind, size, where] = /^(\S+)\s+(\d+)\s+(.*)$/.exec(line);
    return where + ' ' + size + ' bytes, ' + kind;
  });
}

// The page's list of the image's drivers; `chosen`'s entry taken, and the dialogue started on it.
async function chooseInImage(page, chosen) {
  await page.waitForSelector('#image-drivers:visible', { timeout: 30000 });
  const listed = await page.$$eval('#image-driver-list label', (labels) => labels.map((l) => l.textContent.trim()));
  const at = listed.findIndex((entry) => entry.startsWith(chosen + ' '));
  assert.ok(at >= 0, chosen + ' in ' + listed.join(' | '));
  await page.check('#image-driver-list input[value="' + at + '"]');
  await page.waitForFunction((name) => document.querySelector('#console').textContent.includes(':' + name) && document.body.dataset.waiting,
    chosen, { timeout: 30000 });
  return listed;
}

// Each image: how it is put in, into the page from where, the driver chosen in its list, and the
// dialogue's answers; the hard disk's on a resident copy, as the simulator with a memory file of
// that copy answers them.
const IMAGE_RUNS = [
  { image: 'floppy', by: 'drop', from: 'host', chosen: 'A:\\ACAD\\KXDRV.COM', answers: answersOf('overview_run.answers'), resident: false },
  { image: 'disk', by: 'choice', from: 'folder', chosen: 'C:\\ACAD\\KXDRV.COM', answers: ['1'], resident: true },
];
// Drops a file of these bytes on the page, as a file dragged from the desktop.
const dropFile = (page, name, bytes) => page.evaluate(({ name, data }) => {
  const dropped = new DataTransfer();
  dropped.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
  document.querySelector('#drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
}, { name, data: Buffer.from(bytes).toString('base64') });

test('a disk image: --find\'s list, then the dialogue and a --set by the form on the driver chosen, each downloading the whole image the native program writes', { timeout: 300000, ...needsTools }, async () => {
  for (const { image: kind, by, from, chosen, answers, resident } of IMAGE_RUNS) {
    const image = diskImages()[kind];
    const name = path.basename(image);
    const page = await openPage(from === 'host' ? base : 'file://' + path.join(site, 'index.html'));
    if (resident) await page.check('#resident');
    if (by === 'drop') await dropFile(page, name, fs.readFileSync(image));
    else await page.setInputFiles('#driver-file', image);
    assert.deepStrictEqual(await chooseInImage(page, chosen), nativeFound(image), name);
    assert.match(await page.textContent('#file-name'), new RegExp('^' + name.replace('.', '\\.') + ', .*: a disk image$'));
    assert.strictEqual(await answerDialogue(page, answers), 0, name);
    const memory = resident ? await residentMemory(fs.readFileSync(sample)) : null;
    const dialogue = nativeOnImage(image, ['--', chosen], page.given, { program: resident ? 'sim' : 'install', memory });
    assert.ok(!dialogue.bytes.equals(fs.readFileSync(image)), name + ': the answers change the image');
    sameBytes(await download(page, name), dialogue.bytes, name + ' after the dialogue');
    // The form on the image as the dialogue left it, as --set on the native program's copy.
    await formRead(page);
    const fills = await fillsOf(page);
    await page.fill('[name="prompt-lines"]', '9');
    await page.click('#apply');
    await formRead(page, fills);
    const set = nativeOnImage(image, ['--set', 'prompt-lines=9', '--', chosen], '', { folder: dialogue.folder });
    sameBytes(await download(page, name), set.bytes, name + ' after the form');
    assert.match(await page.textContent('#changes'), /Ready to download: \d+ lines? of settings differ from .*KXDRV\.COM as loaded/);
    if (kind === 'floppy') await shots(page, 'disk-image');
    assert.deepStrictEqual(page.problems, []);
    await page.context().close();
  }
});

// The SHA-256 of a file the page keeps in its origin's private file system, and of one here.
const keptDigest = (page, name) => page.evaluate(async (file) => {
  const handle = await (await navigator.storage.getDirectory()).getFileHandle(file);
  const digest = await crypto.subtle.digest('SHA-256', await (await handle.getFile()).arrayBuffer());
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}, name);
const digestOf = (bytes) => require('crypto').createHash('sha256').update(bytes).digest('hex');

test('a disk image too large to hold whole is edited in place where the browser writes into a chosen file, else the page says what to do; an image it cannot use says why', { timeout: 300000, ...needsTools }, async () => {
  const images = diskImages();
  // A floppy's volume at the start of 65 MiB, sparse: more than the page holds whole.
  const large = path.join(scratch, 'large.img');
  fs.copyFileSync(images.floppy, large);
  fs.truncateSync(large, 65 * 1048576);
  // A floppy whose driver's chain ends at its first cluster (its FAT12 entry, in the FAT after the
  // boot sector, marks it the last): listed, but not to be read.
  const first = Number(/<(\d+)/.exec(tool('mshowfat', ['-i', images.floppy, '::OTHER.COM']).toString())[1]);
  const cut = Buffer.from(fs.readFileSync(images.floppy));
  const entry = 512 + Math.floor(first * 3 / 2);
  const pair = cut.readUInt16LE(entry);
  cut.writeUInt16LE(first % 2 ? (pair & 0x000f) | 0xfff0 : (pair & 0xf000) | 0x0fff, entry);
  fs.writeFileSync(path.join(scratch, 'cut.img'), cut);
  // Each: its message, and whether its drivers are listed.
  const refused = [
    ['large.img', /^large\.img is a disk image of 65\.0 MB, more than the 64 MB this page reads whole\. To edit it in place, open it with "Edit a disk image in place" or drop it on the page\. Or use the native program/, false],
    ['empty.img', /^empty\.img is a disk image, but no driver file was found in it\.$/, false],
    ['cut.img', /^A:\\OTHER\.COM cannot be read in cut\.img: The cluster chain of A:\\OTHER\.COM ends after 1 clusters, .*check it with fsck\.fat -n/, true],
  ];
  if (installed('qemu-img')) {
    tool('qemu-img', ['convert', '-f', 'raw', '-O', 'qcow2', images.floppy, path.join(scratch, 'floppy.qcow2')]);
    refused.push(['floppy.qcow2', /^floppy\.qcow2 cannot be used as a disk image: floppy\.qcow2 is qcow2, .*qemu-img convert -f qcow2 -O raw floppy\.qcow2 floppy\.qcow2\.img/, false]);
  }
  const page = await openPage();
  for (const [name, words, listed] of refused) {
    await page.setInputFiles('#driver-file', path.join(scratch, name));
    await page.waitForFunction(() => !document.querySelector('#file-problem').hidden, null, { timeout: 30000 });
    assert.match(await page.textContent('#file-problem'), words, name);
    assert.match(await page.textContent('#file-name'), new RegExp('^\u2716 ' + name.replace('.', '\\.') + ', .*: a disk image'), name);
    assert.strictEqual(await page.getAttribute('#file-name', 'data-mark'), 'bad', name);
    assert.ok(await page.isDisabled('#download'), name);
    assert.strictEqual(await page.isVisible('#image-drivers'), listed, name);
    await page.waitForSelector('#console', { state: 'hidden' });  // no dialogue, nor an empty screen
  }
  await page.context().close();
  // Where the browser cannot write into a chosen file, the page says so, and offers no such button.
  const without = await openPage(base, { init: () => { delete window.showOpenFilePicker; } });
  await without.setInputFiles('#driver-file', large);
  await without.waitForSelector('#file-problem:visible', { timeout: 30000 });
  assert.match(await without.textContent('#file-problem'), /This browser cannot write into a file in place\. Or use the native program \(kormix-install --find large\.img lists the drivers in it\), or a smaller image\./);
  assert.ok(await without.isHidden('#open-image'));
  await without.context().close();

  // In place: the image's handle as the browser's file chooser gives it, on a file of the page's
  // own file system, which the test reads back.
  const inPlace = await openPage();
  await inPlace.evaluate(async ({ start, size }) => {
    const handle = await (await navigator.storage.getDirectory()).getFileHandle('large.img', { create: true });
    const writable = await handle.createWritable();
    await writable.write(Uint8Array.from(atob(start), (c) => c.charCodeAt(0)));
    await writable.truncate(size);
    await writable.close();
    window.showOpenFilePicker = async () => [handle];
  }, { start: fs.readFileSync(images.floppy).toString('base64'), size: 65 * 1048576 });
  assert.strictEqual(await keptDigest(inPlace, 'large.img'), digestOf(fs.readFileSync(large)));
  await inPlace.click('#open-image');
  await chooseInImage(inPlace, 'A:\\ACAD\\KXDRV.COM');
  assert.match(await inPlace.textContent('#file-name'), /^large\.img, 65\.0 MB: a disk image, edited in place$/);
  assert.strictEqual(await answerDialogue(inPlace, answersOf('overview_run.answers')), 0);
  const dialogue = nativeOnImage(large, ['--', 'A:\\ACAD\\KXDRV.COM'], inPlace.given);
  assert.notStrictEqual(digestOf(dialogue.bytes), digestOf(fs.readFileSync(large)), 'the answers change the image');
  await inPlace.waitForFunction(() => document.querySelector('#ready').textContent === 'Written into large.img.');
  assert.strictEqual(await keptDigest(inPlace, 'large.img'), digestOf(dialogue.bytes), 'the image after the dialogue');
  assert.ok(await inPlace.isHidden('#download'), 'nothing to download');
  assert.match(await inPlace.textContent('#dialogue-done'), /it is written in place/);
  // The form; then changes by another program: where the page read nothing it stays beside the
  // page's, where the page read, the next change is refused and nothing is written over it.
  const elsewhere = (position) => inPlace.evaluate(async (at) => {
    const handle = await (await navigator.storage.getDirectory()).getFileHandle('large.img');
    const writable = await handle.createWritable({ keepExistingData: true });
    await writable.write({ type: 'write', position: at, data: new Uint8Array([0x42]) });
    await writable.close();
  }, position);
  const applied = async (value) => {
    await formRead(inPlace);
    await inPlace.fill('[name="prompt-lines"]', value);
    await inPlace.click('#apply');
    await settled(inPlace);
    return inPlace.textContent('#busy');
  };
  assert.match(await applied('9'), /Applied 1 field: written into large\.img\./);
  const set = nativeOnImage(large, ['--set', 'prompt-lines=9', '--', 'A:\\ACAD\\KXDRV.COM'], '', { folder: dialogue.folder });
  assert.strictEqual(await keptDigest(inPlace, 'large.img'), digestOf(set.bytes), 'the image after the form');
  await elsewhere(60 * 1048576);
  assert.match(await applied('4'), /Applied 1 field: written into large\.img\./);
  fs.writeFileSync(large, set.bytes);
  const both = nativeOnImage(large, ['--set', 'prompt-lines=4', '--', 'A:\\ACAD\\KXDRV.COM'], '').bytes;
  both[60 * 1048576] = 0x42;
  assert.strictEqual(await keptDigest(inPlace, 'large.img'), digestOf(both), 'the other program\'s byte beside the page\'s change');
  await elsewhere(3);  // the boot sector's, which every run reads
  both[3] = 0x42;
  assert.match(await applied('5'), /^Nothing was changed: the changes could not be written into large\.img: it changed on the disk since the page read it; put it in again to read it afresh\. The image is as it was\.$/);
  assert.strictEqual(await keptDigest(inPlace, 'large.img'), digestOf(both), 'nothing written over the other program\'s change');
  assert.deepStrictEqual(inPlace.problems, []);
  await inPlace.evaluate(() => window.scrollTo(0, 0));
  await shots(inPlace, 'image-in-place');
  await inPlace.context().close();
});
