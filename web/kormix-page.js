'use strict';
// The page around the module: the driver file in and out, the dialogue on an 80 x 25 PC screen,
// and the settings as a form answered through the program's own --show, --set and --dry-run.
(() => {
  const $ = (selector) => document.querySelector(selector);
  const body = document.body;
  const encode = (text) => new TextEncoder().encode(text);
  const decode = (bytes) => new TextDecoder('utf-8').decode(bytes);

  // The 16 colours of the PC's text mode, by attribute nibble. Light blue, the colour of the
  // dialogue's headings, is drawn a shade lighter as text, so that it reads on black (4.9:1).
  const PC_COLORS = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
    '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  const TEXT_COLORS = PC_COLORS.map((c, i) => (i === 9 ? '#6666ff' : c));
  // The colour a palette register value makes on the board: bits 0-2 blue, green, red at two
  // thirds, bits 3-5 the same at one third (rgbRGB).
  const registerColor = (value) => {
    const level = (high, low) => (((value >> high) & 1) * 0xaa + ((value >> low) & 1) * 0x55);
    const hex = (n) => n.toString(16).padStart(2, '0');
    return '#' + hex(level(2, 5)) + hex(level(1, 4)) + hex(level(0, 3));
  };

  // ---- the module: fetched and compiled once per page load, a fresh instance for each run ----

  const moduleState = $('#module-state');
  function showModuleFailure(error) {
    moduleState.hidden = false;
    moduleState.textContent = 'The installer could not be started: ' + (error && error.message ? error.message : error) +
      '. Reload the page to try again.';
  }

  // From a web host the .wasm beside its script, from a folder on the disk (where a browser loads
  // no separate .wasm) the script with the module inlined.
  const fromDisk = location.protocol === 'file:';
  const scriptLoaded = window.createKormix ? Promise.resolve() : new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = fromDisk ? 'kormix.js' : 'kormix-http.js';
    script.onload = resolve;
    script.onerror = () => reject(new Error('its script ' + script.src + ' did not load'));
    document.head.appendChild(script);
  });

  // The inlined module is compiled by its own script; the first instance's compiled module is
  // kept, and every later instance is made from it.
  async function compileInlined() {
    const instantiate = WebAssembly.instantiate;
    let compiled = null;
    WebAssembly.instantiate = function keep(source, imports) {
      const made = instantiate.call(WebAssembly, source, imports);
      if (!(source instanceof WebAssembly.Module)) made.then((result) => { compiled = result.module; }, () => {});
      return made;
    };
    try {
      await createKormix({ kormixHost: {} });
    } finally {
      WebAssembly.instantiate = instantiate;
    }
    if (!compiled) throw new Error('its module was not compiled');
    return compiled;
  }

  // The module as fetched, kept with the page's other files for the service worker: so that it is
  // fetched once per page load, the worker does not fetch it again itself.
  function keepForOffline(response) {
    if (window.caches && 'serviceWorker' in navigator) {
      caches.open('kormix-page').then((cache) => cache.put('kormix-http.wasm', response)).catch(() => {});
    }
  }

  let compiling = null;
  function compiledModule() {
    if (!compiling) {
      compiling = scriptLoaded.then(() => (fromDisk ? compileInlined()
        : fetch('kormix-http.wasm', { credentials: 'same-origin' }).then((response) => {
          if (!response.ok) throw new Error('kormix-http.wasm: ' + response.status + ' ' + response.statusText);
          keepForOffline(response.clone());
          return WebAssembly.compileStreaming(response);
        })));
      compiling.catch(() => { compiling = null; });  // the next run tries again
    }
    return compiling;
  }

  // The PC's character set, from the module: the character each byte shows on the screen.
  let pcCharacters = null;

  async function newInstance(host) {
    const compiled = await compiledModule();
    const module = await new Promise((resolve, reject) => {
      createKormix({
        kormixHost: host,
        instantiateWasm(imports, receive) {
          WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), reject);
          return {};
        },
      }).then(resolve, reject);
    });
    if (!pcCharacters) {
      pcCharacters = [];
      for (let b = 0; b < 256; b++) pcCharacters.push(String.fromCodePoint(module._kormix_pc_character(b)));
    }
    return module;
  }

  // Runs `program` with `args` on a fresh module instance (one dialogue per instance). `files`
  // maps names to bytes; `input(capacity, waiting, lastWritten)` resolves to the next bytes of
  // standard input; `screen(cells)` receives the PC screen when `page` is set. Resolves to the
  // exit status, the text of standard output and error, and the files the run wrote.
  async function runProgram({ program = 'kormix-install', args = [], files = new Map(), page = false,
    input = async () => new Uint8Array(0), screen = null }) {
    const out = [];
    const err = [];
    const written = new Map();
    const open = new Map();
    let lastWritten = '';
    const nameOf = (bytes) => decode(bytes);
    const statusOf = (name) => ({ regular: true, size: files.get(name).length, dev: 0x7e6, ino: 1 + [...files.keys()].indexOf(name) });
    const host = {
      errno: '',
      write(fd, bytes) { lastWritten = decode(bytes); (fd === 2 ? err : out).push(lastWritten); },
      read: (capacity, waiting) => input(capacity, waiting, lastWritten),
      screen,
      listFolder(folder) {
        if (folder.length) return null;
        return encode([...files.keys()].map((n) => n + '/').join(''));
      },
      readFile(name) {
        const bytes = files.get(nameOf(name));
        if (!bytes) host.errno = 'ENOENT';
        return bytes || null;
      },
      writable: () => true,
      writeFile(name, bytes) { files.set(nameOf(name), bytes); written.set(nameOf(name), bytes); return true; },
      // The simulator's memory file, for a resident copy.
      open(name) {
        const key = nameOf(name);
        if (!files.has(key)) { host.errno = 'ENOENT'; return -1; }
        const fd = 3 + open.size;
        open.set(fd, key);
        return fd;
      },
      // The page's files have identities of their own, apart from the driver files in memory.
      fstat: (fd) => statusOf(open.get(fd)),
      stat(name) {
        if (!files.has(nameOf(name))) { host.errno = 'ENOENT'; return null; }
        return statusOf(nameOf(name));
      },
      readAt: (fd, length, offset) => files.get(open.get(fd)).slice(offset, offset + length),
      writeAt(fd, bytes, offset) { files.get(open.get(fd)).set(bytes, offset); return bytes.length; },
      truncate: () => 0,
      fsync: () => 0,
      close(fd) { open.delete(fd); return 0; },
    };
    let module;
    try {
      module = await newInstance(host);
    } catch (e) {
      showModuleFailure(e);
      throw e;
    }
    moduleState.hidden = true;
    if (files.has(RESIDENT_MEMORY)) {
      files.set(RESIDENT_MEMORY, placeResident(module, files));
    }
    const request = JSON.stringify({ program, args, page });
    const status = await module.ccall('kormix_run', 'number', ['string'], [request], { async: true });
    return { status, out: out.join(''), err: err.join(''), written };
  }

  const RESIDENT_MEMORY = 'memory.img';
  // A simulated PC whose memory holds an active copy of the driver, through its own vector.
  function placeResident(module, files) {
    const driver = [...files.entries()].find(([name]) => name !== RESIDENT_MEMORY)[1];
    const size = 1048576;
    const at = module._malloc(driver.length + size);
    module.HEAPU8.set(driver, at);
    module._kormix_place_resident(at, driver.length, at + driver.length);
    const memory = module.HEAPU8.slice(at + driver.length, at + driver.length + size);
    module._free(at);
    return memory;
  }

  // The driver's name is an operand, whatever it begins with.
  const operand = () => ['--', original.name];
  const driverFiles = () => new Map([[original.name, current]]);

  // ---- the driver file ------------------------------------------------------------------------

  let original = null;   // { name, bytes } as it came
  let current = null;    // the bytes as the last completed run left them
  let ready = null;      // the bytes a completed run left, to download; null while there are none
  let downloaded = null; // the bytes last downloaded
  let generation = 0;    // a newer run makes the older one's answers go nowhere
  let fileNumber = 0;    // a newer file makes the older one's form runs go nowhere

  const downloadButton = $('#download');
  function offerDownload() {
    ready = current;
    downloadButton.disabled = false;
  }
  function withdrawDownload() {
    ready = null;
    downloadButton.disabled = true;
  }
  downloadButton.addEventListener('click', () => {
    if (!ready) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([ready], { type: 'application/octet-stream' }));
    link.download = original.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    downloaded = ready;
  });
  const sameBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);
  // A changed driver not downloaded is not dropped without asking.
  window.addEventListener('beforeunload', (e) => {
    if (ready && ready !== downloaded && !sameBytes(ready, original.bytes)) {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  async function takeFile(file) {
    generation++;  // whatever ran on the file before goes nowhere
    fileNumber++;
    delete body.dataset.exit;
    delete body.dataset.waiting;
    body.dataset.waits = '0';
    $('#restart').disabled = true;
    original = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    current = original.bytes;
    body.dataset.file = 'in';
    $('#file-name').textContent = file.name + ', ' + current.length + ' bytes';
    $('.chooser span').textContent = 'Choose another driver file';
    $('.dialogue').hidden = false;
    $('#restart').disabled = false;
    withdrawDownload();
    showChanges('');
    clearForm('The settings of ' + file.name + ' are being read.');
    // The dialogue first, so that its banner is not kept waiting by the form's own runs.
    startDialogue();
    await fillSettings();
  }

  $('#driver-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    takeFile(file);
    e.target.value = '';  // the same file chosen again is taken again; the page names the file
  });
  // While a file is dragged over the page, the drop zone shows where it goes.
  let dragDepth = 0;
  const dragsFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
  document.addEventListener('dragenter', (e) => {
    if (!dragsFiles(e)) return;
    dragDepth++;
    body.dataset.dragging = '';
  });
  document.addEventListener('dragleave', () => {
    if (dragDepth > 0 && --dragDepth === 0) delete body.dataset.dragging;
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    delete body.dataset.dragging;
    if (e.dataTransfer.files[0]) takeFile(e.dataTransfer.files[0]);
  });
  $('#restart').addEventListener('click', () => startDialogue());
  $('#resident').addEventListener('change', () => { if (original) startDialogue(); });

  // ---- the dialogue ---------------------------------------------------------------------------

  const consoleView = $('#console');
  const answer = $('#answer');
  const announcer = $('#announce');
  let deliver = null;     // hands the next input bytes to the waiting run
  let rowsAtWait = [];    // the screen's text when the dialogue last waited
  let rowsNow = [];

  function showScreen(cells) {
    const rows = [];
    const fragment = document.createDocumentFragment();
    for (let row = 0; row < 25; row++) {
      const line = document.createElement('div');
      line.className = 'row';
      let text = '';
      for (let column = 0; column < 80;) {
        const attribute = cells[(row * 80 + column) * 2 + 1];
        let run = '';
        while (column < 80 && cells[(row * 80 + column) * 2 + 1] === attribute) {
          run += pcCharacters[cells[(row * 80 + column) * 2]];
          column++;
        }
        const span = document.createElement('span');
        span.textContent = run;
        span.dataset.attribute = attribute.toString(16).toUpperCase().padStart(2, '0');
        span.style.color = TEXT_COLORS[attribute & 15];
        span.style.backgroundColor = PC_COLORS[(attribute >> 4) & 7];
        if (attribute & 0x80) span.className = 'blink';
        line.appendChild(span);
        text += run;
      }
      rows.push(text.trimEnd());
      fragment.appendChild(line);
    }
    consoleView.replaceChildren(fragment);
    rowsNow = rows;
  }

  // What is new on the screen since the last wait, read out once: the screen scrolls, so each
  // old row is looked for where it moved to, and only what was added to it is new.
  function announceNew() {
    const before = rowsAtWait;
    const now = rowsNow;
    let shift = 0;
    const fits = (s) => {
      for (let j = s; j < before.length; j++) if (!now[j - s].startsWith(before[j])) return false;
      return true;
    };
    while (shift < 25 && !fits(shift)) shift++;
    const fresh = [];
    for (let i = 0; i < now.length; i++) {
      const old = before[i + shift] || '';
      if (now[i] !== old) fresh.push(now[i].slice(old.length).trim());
    }
    const text = fresh.filter(Boolean).join('\n');
    if (text) announcer.textContent = text;
    rowsAtWait = now;
  }

  function setWaiting(waiting) {
    if (waiting) body.dataset.waiting = waiting;
    else delete body.dataset.waiting;
    const line = waiting === 'line';
    answer.readOnly = !line;
    answer.setAttribute('aria-disabled', String(!line));
  }

  // The answers given in the dialogue under way, which starting it again would drop.
  const dialogueAnswers = () => (body.dataset.exit !== undefined || !original ? 0
    : Math.max(0, Number(body.dataset.waits || 0) - (body.dataset.waiting ? 1 : 0)));

  function startDialogue() {
    const mine = ++generation;
    delete body.dataset.exit;
    setWaiting(null);
    body.dataset.waits = '0';
    deliver = null;
    rowsAtWait = [];
    const files = driverFiles();
    const args = operand();
    let program = 'kormix-install';
    if ($('#resident').checked) {
      program = 'kormix-install-sim';
      files.set(RESIDENT_MEMORY, new Uint8Array(0));
      args.unshift('--memory', RESIDENT_MEMORY);
    }
    const input = (capacity, waiting) => new Promise((resolve) => {
      if (mine !== generation) return;  // an abandoned run waits for ever
      announceNew();
      setWaiting(waiting);
      body.dataset.waits = String(Number(body.dataset.waits || 0) + 1);
      deliver = (bytes) => { deliver = null; setWaiting(null); resolve(bytes); };
      // The answer box takes the focus only from the dialogue itself, never from the form.
      const at = document.activeElement;
      if (waiting === 'line' && !(at && at.closest('#settings'))) answer.focus();
    });
    const screen = (cells) => { if (mine === generation) showScreen(cells); };
    runProgram({ program, args, files, page: true, input, screen }).then((result) => {
      if (mine !== generation) return;
      announceNew();
      const bytes = result.written.get(original.name);
      if (result.status === 0) {
        current = bytes || current;
        offerDownload();
        fillSettings();
      }
      if (result.err) announcer.textContent = result.err;
      body.dataset.exit = String(result.status);
    }, () => { if (mine === generation) body.dataset.exit = 'module'; });
  }

  function sendLine() {
    if (!deliver || body.dataset.waiting !== 'line') return;
    const line = answer.value;
    answer.value = '';
    deliver(encode(line + '\n'));
  }

  // One key press for a key wait: its character, or the control character of a few keys.
  const KEY_BYTES = { Enter: '\r', Escape: '\x1b', Backspace: '\b', Tab: '\t', ' ': ' ' };
  function keyBytes(e) {
    if (e.key.length === 1) return encode(e.key);
    if (e.key in KEY_BYTES) return encode(KEY_BYTES[e.key]);
    return ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(e.key) ? null : new Uint8Array([0]);
  }

  document.addEventListener('keydown', (e) => {
    if (body.dataset.waiting !== 'key' || (e.target.closest && e.target.closest('#settings'))) return;
    const bytes = keyBytes(e);
    if (bytes && deliver) { e.preventDefault(); deliver(bytes); }
  }, true);
  answer.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && body.dataset.waiting === 'line') { e.preventDefault(); sendLine(); }
  });
  consoleView.addEventListener('keydown', (e) => {
    if (body.dataset.waiting !== 'line') return;
    if (e.key === 'Enter') { e.preventDefault(); sendLine(); return; }
    if (e.key.length === 1 && !e.ctrlKey && !e.metaKey) {
      e.preventDefault();
      answer.value += e.key;
      answer.focus();
    }
  });

  // ---- the settings form ----------------------------------------------------------------------

  // The one place that reads --show --json: a flat map from each key --set takes to its value in
  // the form --set takes it, and the notes the program adds. Nested objects and lists are
  // flattened with dots ("screen": {"border": 1} is screen.border, "palette": [0, 36] palette.0
  // and palette.1); a menu's setting is its row, or its size where it is no row; a value that is
  // not known (null) is left out, as is what no question answers (the format, the driver's name,
  // the facts). `colors` is the number of colours of the mode, `shownAs` a menu's current entry.
  const NOT_SETTINGS = new Set(['format', 'driver', 'facts']);
  function settingsFromJson(json) {
    const hex = (n) => Number(n).toString(16).toUpperCase().padStart(2, '0');
    const size = (text) => {
      const m = /(\d+)\s*x\s*(\d+)(?:\s*(?:by|x)\s*(\d+))?/.exec(String(text));
      return m ? m.slice(1).filter(Boolean).join('x') : String(text);
    };
    const shownAs = {};
    const menu = (key, value) => {
      if (value && typeof value === 'object') {
        shownAs[key] = value.width + ' x ' + value.height + ' by ' + value.colors + ' colors';
        if (value.row) return String(value.row);
        return [value.width, value.height].concat(key === 'resolution' ? [value.colors] : []).join('x');
      }
      const text = size(value);
      return key === 'autoshade' ? text.split('x').slice(0, 2).join('x') : text;
    };
    const settings = {};
    const put = (key, value) => {
      if (key === 'vector' || key.startsWith('palette.')) settings[key] = typeof value === 'number' ? hex(value) : String(value).replace(/H$/i, '');
      else if (key === 'color-model') settings[key] = String(value).replace(/\D+/g, '');
      else settings[key] = String(value);
    };
    const walk = (object, prefix) => {
      for (const [name, value] of Object.entries(object)) {
        const key = prefix + name;
        if (NOT_SETTINGS.has(key) || value === null || value === undefined) continue;
        if (key === 'resolution' || key === 'autoshade') settings[key] = menu(key, value);
        else if (typeof value === 'object') walk(value, key + '.');
        else put(key, value);
      }
    };
    walk(json, '');
    const facts = json.facts || {};
    const notes = Array.isArray(facts.notes) ? facts.notes : [];
    const colors = json.resolution && typeof json.resolution === 'object' ? json.resolution.colors : null;
    return { settings, notes, shownAs, colors };
  }

  // The dialogue's own words for each key, and the rows of its menus, from a dry run that says
  // yes to each colour section and keeps every value: `labels` maps keys to the question's text,
  // `rows` the menus to their rows, `asked` holds every key the run asked.
  const TOUR_HEADINGS = { 'Resolution Data': 'resolution', 'AutoShade 256 Color Rendering Display Resolution': 'autoshade',
    'AutoCAD Color Model': 'color-model', 'Edit Screen Colors': 'screen', 'Edit Palette Colors': 'palette',
    'Edit 256 Color Table Values': 'drawing' };
  function readTour(transcript, screenKeys) {
    const labels = {};
    const rows = { resolution: [], autoshade: [], 'color-model': [] };
    const asked = new Set();
    let section = null;
    let menuRowsOpen = null;
    let screenAt = 0;
    for (const line of transcript.split('\n')) {
      const heading = Object.keys(TOUR_HEADINGS).find((h) => line.trim() === h);
      if (heading) {
        section = TOUR_HEADINGS[heading];
        if (section in rows) { labels[section] = heading; asked.add(section); }
        continue;
      }
      if (/^Available .* are:/.test(line.trim())) { menuRowsOpen = section in rows ? rows[section] : null; continue; }
      const row = /^\s+(\d+)\.\s+(.*\S)\s*$/.exec(line);
      if (menuRowsOpen && row) { menuRowsOpen.push({ row: row[1], label: row[2].replace(/\s+/g, ' ') }); continue; }
      if (menuRowsOpen && menuRowsOpen.length && !line.trim()) menuRowsOpen = null;
      for (const m of line.matchAll(/((?:Enter|Input) [^[]*?)\s*\[[^\]]*\]:/g)) {
        const words = m[1].trim();
        let key = null;
        if (/^Input desired interrupt vector/.test(words)) key = 'vector';
        else if (/Command Prompt Lines/.test(words)) key = 'prompt-lines';
        else if (section === 'screen') key = screenKeys[screenAt++];
        else if (section === 'palette') key = 'palette.' + Number(/(\d+) in Hex/.exec(words)[1]);
        else if (section === 'drawing') key = /Background/.test(words) ? 'drawing.background' : 'drawing.' + Number(/(\d+)$/.exec(words)[1]);
        if (key && !(key in labels)) { labels[key] = words; asked.add(key); }
      }
    }
    return { labels, rows, asked };
  }
  async function tourOf() {
    const yes = encode('Y\n');
    const keep = encode('\n');
    const input = async (capacity, waiting, lastWritten) => (/\? $/.test(lastWritten) ? yes : keep);
    return runProgram({ args: ['--dry-run', ...operand()], files: driverFiles(), input });
  }

  // What each key can hold, as the program lists it, read once.
  let keyRanges = null;
  async function rangesOf() {
    if (!keyRanges) {
      const listed = await runProgram({ args: ['--list-keys'] });
      keyRanges = {};
      let last = null;  // a key's values may go on over lines that begin with blanks
      for (const line of listed.out.split('\n')) {
        const m = /^(\S+)\s{2,}(.*\S)/.exec(line);
        const more = /^\s+(\S.*\S|\S)\s*$/.exec(line);
        if (m) keyRanges[last = m[1]] = m[2];
        else if (more && last) keyRanges[last] += ' ' + more[1];
      }
    }
    return keyRanges;
  }
  const rangeFor = (key, ranges, four) => {
    const text = ranges[key] || '';
    if (four && /\(0 to 3 in the 4-colour mode\)/.test(text)) return '0 to 3';
    // The range the board can mean, before the forms the question also takes ("; as its
    // question takes it ...") or their spelling (": one or two hexadecimal digits").
    const meant = /^(?:a colour |a count )?(\S+ to \S+?)(?=[;:( ]|$)/.exec(text);
    return meant ? meant[1] : text.replace(/\s*\(.*\)$/, '');
  };

  const form = $('#settings');
  const fieldsBox = $('#fields');
  let initial = {};       // each shown key's value as the driver holds it now
  let look = { four: false, colors: null };  // what the swatches need to know of the mode

  const idOf = (key) => 'setting-' + key.replace(/\./g, '-');
  const controls = () => [...form.querySelectorAll('[name]')];
  const control = (key) => form.querySelector('[name="' + CSS.escape(key) + '"]');

  // The colour a screen or drawing colour value shows as: its palette register's colour on the
  // board, through the 4-colour mapping in that mode. Null where no colour is sure (a value its
  // question cannot give, or one beyond the palette).
  function shownColor(value) {
    if (!/^\d{1,3}$/.test(value)) return null;
    const n = Number(value);
    if (n >= (look.four ? 4 : 16)) return null;
    const register = control('palette.' + n);
    if (!register || !/^[0-9a-f]{1,2}$/i.test(register.value.trim())) return null;
    return registerColor(parseInt(register.value.trim(), 16) & 63);
  }
  const registerSwatch = (value) => (/^[0-9a-f]{1,2}$/i.test(value) ? registerColor(parseInt(value, 16) & 63) : null);
  function paintSwatch(swatch, color, words) {
    swatch.classList.toggle('none', !color);
    swatch.style.backgroundColor = color || '';
    swatch.dataset.color = color || '';
    swatch.title = words;
  }
  function describeColor(value, color) {
    if (color) return 'shows as ' + color;
    return /^\[/.test(value) ? 'held as ' + value.slice(1, -1) + ', not one of the mode\'s colours' : 'no sure colour';
  }
  function repaint() {
    for (const swatch of form.querySelectorAll('.swatch[data-for]')) {
      const c = control(swatch.dataset.for);
      const value = c.value.trim();
      const color = swatch.dataset.for.startsWith('palette.') ? registerSwatch(value) : shownColor(value);
      paintSwatch(swatch, color, describeColor(value, color));
    }
    for (const cell of form.querySelectorAll('.drawing-grid button')) paintCell(cell);
  }

  function labelFor(key, words, range, id) {
    const label = document.createElement('label');
    label.htmlFor = id;
    label.append(words + ' ');
    label.append(Object.assign(document.createElement('span'), { className: 'key', textContent: key }));
    if (range) label.append(' ', Object.assign(document.createElement('span'), { className: 'range', textContent: '(' + range + ')' }));
    return label;
  }

  // One field: its label in the dialogue's words, its key and range, a swatch where it is a
  // colour, and the value in the form --set takes.
  function field(d) {
    const div = document.createElement('div');
    div.className = 'field';
    const id = idOf(d.key);
    let input;
    if (d.rows) {
      div.classList.add('menu');
      input = document.createElement('select');
      for (const o of d.rows) input.add(new Option(o.label, o.value, false, o.value === d.value));
    } else {
      input = document.createElement('input');
      input.value = d.value;
      input.inputMode = d.hex ? 'text' : 'numeric';
      input.autocomplete = 'off';
      input.spellcheck = false;
    }
    input.id = id;
    input.name = d.key;
    const label = labelFor(d.key, d.words, d.range, id);
    if (d.swatch) {
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.dataset.for = d.key;
      swatch.setAttribute('aria-hidden', 'true');
      div.append(swatch, label, input);
    } else {
      div.classList.add('plain');
      div.append(label, input);
    }
    return div;
  }

  // The drawing colours 1 to 255 and the background as a 16 x 16 grid of swatches, one tab stop,
  // the arrows moving within it; Enter or a click opens the mode's colours to pick from.
  function drawingGrid(entries) {
    const grid = document.createElement('div');
    grid.className = 'drawing-grid';
    grid.setAttribute('role', 'group');
    grid.setAttribute('aria-label', 'The 256 drawing colours, entry 0 the drawing background');
    const hidden = document.createDocumentFragment();
    for (const d of entries) {
      const cell = document.createElement('button');
      cell.type = 'button';
      cell.dataset.key = d.key;
      cell.dataset.words = d.words;
      // Entry 0 is the background, whose own field above keeps its name and id.
      cell.id = d.key === 'drawing.background' ? 'setting-drawing-0' : idOf(d.key);
      cell.tabIndex = d.key === 'drawing.background' ? 0 : -1;
      grid.append(cell);
      if (d.key !== 'drawing.background') {
        const store = Object.assign(document.createElement('input'), { type: 'hidden', name: d.key, value: d.value });
        hidden.append(store);
      }
    }
    grid.append(hidden);
    grid.addEventListener('keydown', (e) => {
      const cell = e.target.closest('button');
      if (!cell) return;
      const cells = [...grid.querySelectorAll('button')];
      const at = cells.indexOf(cell);
      const to = { ArrowRight: at + 1, ArrowLeft: at - 1, ArrowDown: at + 16, ArrowUp: at - 16, Home: at - (at % 16), End: at - (at % 16) + 15 }[e.key];
      if (to === undefined) return;
      e.preventDefault();
      const next = cells[Math.max(0, Math.min(cells.length - 1, to))];
      cell.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    });
    grid.addEventListener('click', (e) => {
      const cell = e.target.closest('button');
      if (cell) openPicker(cell);
    });
    return grid;
  }
  const storeOf = (cell) => control(cell.dataset.key);
  function paintCell(cell) {
    const value = storeOf(cell).value.trim();
    const color = shownColor(value);
    cell.style.backgroundColor = color || '';
    cell.classList.toggle('swatch', true);
    cell.classList.toggle('none', !color);
    cell.dataset.color = color || '';
    cell.textContent = value;
    const n = cell.dataset.key.split('.')[1];
    cell.setAttribute('aria-label', cell.dataset.words + ': ' + value + ', ' + describeColor(value, color) + ' (drawing.' + n + ')');
    cell.title = cell.dataset.words + ': ' + value;
  }

  let picker = null;
  function openPicker(cell) {
    if (picker) picker.remove();
    picker = document.createElement('div');
    picker.className = 'picker';
    picker.setAttribute('role', 'group');
    picker.setAttribute('aria-label', 'Colour for ' + cell.dataset.words);
    picker.append(cell.dataset.words + ': ');
    const count = look.four ? 4 : 16;
    for (let n = 0; n < count; n++) {
      const choice = document.createElement('button');
      choice.type = 'button';
      choice.textContent = String(n);
      const color = shownColor(String(n));
      choice.style.backgroundColor = color || '';
      choice.dataset.value = String(n);
      choice.setAttribute('aria-label', 'colour ' + n + (color ? ', ' + color : ''));
      choice.addEventListener('click', () => {
        storeOf(cell).value = String(n);
        storeOf(cell).dispatchEvent(new Event('input', { bubbles: true }));
        closePicker(cell);
      });
      picker.append(choice);
    }
    picker.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.preventDefault(); closePicker(cell); } });
    cell.closest('.drawing-grid').after(picker);
    (picker.querySelector('[data-value="' + storeOf(cell).value.trim() + '"]') || picker.querySelector('button')).focus();
  }
  function closePicker(cell) {
    if (picker) picker.remove();
    picker = null;
    paintCell(cell);
    cell.focus();
  }

  const GROUP_NAMES = { driver: 'The driver', screen: 'Screen colours', palette: 'Palette colours', drawing: 'The 256 colour settings' };

  // The fields the driver's run asks, in its order, with what each needs.
  function describeFields(shown, tour, ranges) {
    const four = shown.colors === 4;
    const out = [];
    for (const [key, value] of Object.entries(shown.settings)) {
      // A key the run does not ask is no field; the colour model of a 4-colour mode is kept
      // aside, for a resolution row of 16 colours.
      if (!tour.asked.has(key) && !(key === 'color-model' && tour.asked.has('resolution'))) continue;
      const d = { key, value, words: tour.labels[key] || 'AutoCAD Color Model', range: rangeFor(key, ranges, four), group: key.includes('.') ? key.split('.')[0] : 'driver' };
      d.hex = key === 'vector' || key.startsWith('palette.');
      d.swatch = key.startsWith('palette.') || key.startsWith('screen.') || key === 'drawing.background';
      if (key in tour.rows) {
        let rows = tour.rows[key].map((r) => (key === 'color-model'
          ? { value: r.label.replace(/\D+/g, ''), label: r.label, colors: null }
          : { value: r.row, label: r.row + '. ' + r.label, colors: /by\s+(\d+)\s+colors/.exec(r.label)?.[1] || null }));
        if (key === 'color-model' && !rows.length) rows = [{ value: '9', label: 'Release 9 color model' }, { value: '10', label: 'Release 10 color model' }];
        const now = rows.find((r) => r.value === value);
        if (!now) rows.unshift({ value, label: 'as now: ' + (shown.shownAs[key] || (value === '' ? 'none' : value)), colors: shown.colors ? String(shown.colors) : null });
        d.rows = rows;
        d.range = '';
      }
      out.push(d);
    }
    if (tour.asked.has('resolution') && !('color-model' in shown.settings)) {
      out.splice(out.findIndex((d) => d.key === 'resolution') + 1, 0, {
        key: 'color-model', value: '', words: 'AutoCAD Color Model', range: '', group: 'driver',
        rows: [{ value: '', label: 'not asked now' }, { value: '9', label: 'Release 9 color model' }, { value: '10', label: 'Release 10 color model' }],
      });
    }
    return out;
  }

  function buildForm(described, notes) {
    const groups = new Map();
    const drawing = [];
    for (const d of described) {
      if (!groups.has(d.group)) {
        const set = document.createElement('fieldset');
        set.dataset.group = d.group;
        set.append(Object.assign(document.createElement('legend'), { textContent: GROUP_NAMES[d.group] || d.group }));
        groups.set(d.group, set);
      }
      if (d.group === 'drawing' && d.key !== 'drawing.background') drawing.push(d);
      else groups.get(d.group).append(field(d));
      if (d.key === 'drawing.background') drawing.unshift(d);
    }
    if (drawing.length) {
      const words = Object.assign(document.createElement('p'), { className: 'note', textContent: 'Pick a colour for an entry: Enter or a click opens the colours, the arrows move between entries. Entry 0 is the drawing background.' });
      groups.get('drawing').append(words, drawingGrid(drawing));
    }
    const said = notes.map((note) => Object.assign(document.createElement('p'), { className: 'note', textContent: note }));
    const modeNote = Object.assign(document.createElement('p'), { className: 'note', id: 'mode-note', hidden: true });
    fieldsBox.replaceChildren(...said, modeNote, ...groups.values());
    $('#apply').disabled = false;
  }

  // A resolution row of another number of colours changes what the colour fields mean: they wait
  // until the new mode is applied, and the colour model is asked only of 16 colours.
  function followResolution() {
    const resolution = control('resolution');
    const model = control('color-model');
    if (!resolution) return;
    const chosen = resolution.selectedOptions[0];
    const colors = chosen ? chosen.dataset.colors || null : null;
    const changesMode = colors && look.colors && Number(colors) !== look.colors;
    const note = $('#mode-note');
    for (const group of ['screen', 'palette', 'drawing']) {
      const set = form.querySelector('fieldset[data-group="' + group + '"]');
      if (set) set.disabled = Boolean(changesMode);
    }
    if (model) {
      const asked = (colors || String(look.colors)) === '16';
      model.closest('.field').hidden = !asked;
      model.disabled = !asked;
    }
    note.hidden = !changesMode;
    note.textContent = changesMode ? 'The chosen resolution has ' + colors + ' colours: apply it first, then the colours are asked as in that mode.' : '';
  }

  // Fills the form from the driver as it is now. A field changed in the form and not applied
  // keeps what was typed, so does one typed while a run went (`sent` holds what that run was
  // given); the focus stays where it was.
  let filling = Promise.resolve();
  // A module that did not start is said in #module-state; the form then stays as it was.
  function fillSettings(sent = null) {
    filling = filling.then(() => refill(sent), () => refill(sent));
    return filling.catch(() => {});
  }
  async function refill(sent) {
    const mine = fileNumber;
    const shownRun = await runProgram({ args: ['--show', '--json', ...operand()], files: driverFiles() });
    if (mine !== fileNumber) return;
    if (shownRun.status !== 0) {
      clearForm(shownRun.err.trim());
      return;
    }
    const shown = settingsFromJson(JSON.parse(shownRun.out));
    const [tourRun, ranges] = await Promise.all([tourOf(), rangesOf()]);
    if (mine !== fileNumber) return;
    const screenKeys = Object.keys(shown.settings).filter((k) => k.startsWith('screen.'));
    const tour = readTour(tourRun.out, screenKeys);
    const described = describeFields(shown, tour, ranges);
    look = { four: shown.colors === 4, colors: shown.colors };
    const kept = {};
    for (const c of controls()) {
      const untouched = c.value === initial[c.name] || (sent && sent[c.name] === c.value);
      if (!untouched) kept[c.name] = c.value;
    }
    const shape = JSON.stringify(described.map((d) => [d.key, d.words, d.range, d.rows || null]));
    const focused = document.activeElement;
    const focusedName = focused && form.contains(focused) ? focused.name || focused.dataset.key : null;
    if (shape !== form.dataset.shape) {
      buildForm(described, shown.notes);
      form.dataset.shape = shape;
    }
    initial = {};
    for (const d of described) {
      const c = control(d.key);
      initial[d.key] = d.value;
      c.value = d.key in kept ? kept[d.key] : d.value;
      if (d.rows) for (const o of c.options) o.dataset.colors = (d.rows.find((r) => r.value === o.value) || {}).colors || '';
    }
    followResolution();
    repaint();
    form.dataset.fills = String(Number(form.dataset.fills || 0) + 1);
    if (focusedName && !form.contains(focused)) {
      const again = form.querySelector('[id="' + idOf(focusedName) + '"]');
      if (again) again.focus();
    }
  }
  form.addEventListener('input', (e) => {
    if (e.target.name === 'resolution') followResolution();
    repaint();
  });
  form.addEventListener('change', (e) => { if (e.target.name === 'resolution') followResolution(); });

  function clearForm(words) {
    fieldsBox.replaceChildren(Object.assign(document.createElement('p'), { className: 'empty', textContent: words }));
    initial = {};
    form.dataset.shape = '';
    $('#apply').disabled = true;
  }

  // #changes: the run's own words, and a link to each refused field.
  function showChanges(text, refused = []) {
    const box = $('#changes');
    const parts = [];
    if (text) parts.push(Object.assign(document.createElement('pre'), { textContent: text }));
    if (refused.length) {
      const list = document.createElement('ul');
      for (const { key, reason } of refused) {
        const item = document.createElement('li');
        const link = Object.assign(document.createElement('a'), { href: '#' + idOf(key), textContent: key });
        link.dataset.key = key;
        item.append(link, ': ' + reason);
        list.append(item);
      }
      parts.push(list);
    }
    box.replaceChildren(...parts);
  }
  $('#changes').addEventListener('click', (e) => {
    const link = e.target.closest('a[data-key]');
    if (!link) return;
    e.preventDefault();
    const target = document.getElementById(idOf(link.dataset.key));
    if (target) { target.scrollIntoView({ block: 'center' }); target.focus(); }
  });

  function clearRefusals() {
    for (const old of form.querySelectorAll('.refusal')) old.remove();
    for (const marked of form.querySelectorAll('[aria-invalid]')) {
      marked.removeAttribute('aria-invalid');
      marked.removeAttribute('aria-describedby');
    }
  }
  function markRefused(key, reason) {
    const shownControl = document.getElementById(idOf(key));
    if (!shownControl) return;
    const note = document.createElement('span');
    note.className = 'refusal';
    note.id = 'refusal-' + idOf(key);
    note.textContent = key + ': ' + reason;
    shownControl.setAttribute('aria-invalid', 'true');
    shownControl.setAttribute('aria-describedby', note.id);
    const place = shownControl.closest('.field') || shownControl.closest('.drawing-grid');
    if (place.classList.contains('drawing-grid')) place.after(note);
    else place.append(note);
  }
  // The key and reason of the --set the program refused, if that is why it stopped.
  const refusalIn = (text) => {
    const m = /--set ([^:\s]+): (.*?)(?: \(see '[^']*'\))?$/m.exec(text);
    return m ? { key: m[1], reason: m[2] } : null;
  };

  let applying = false;
  // Apply: one run with every changed field, as the command line would take them.
  async function applySettings() {
    if (!original || applying) return;
    const changed = controls().filter((c) => !c.matches(':disabled') && c.value.trim() !== initial[c.name]);
    clearRefusals();
    if (!changed.length) { showChanges('No field was changed.'); return; }
    const answers = dialogueAnswers();
    if (answers && !window.confirm('The dialogue has ' + answers + ' answer' + (answers > 1 ? 's' : '') +
      ' so far. Applying the form starts it again on the changed driver, and those answers are dropped. Apply?')) return;
    const sent = Object.fromEntries(changed.map((c) => [c.name, c.value]));
    const sets = (list) => list.flatMap((c) => ['--set', c.name + '=' + c.value.trim()]);
    applying = true;
    form.setAttribute('aria-busy', 'true');
    $('#busy').textContent = 'Applying ' + changed.length + ' field' + (changed.length > 1 ? 's' : '') + '…';
    const mine = fileNumber;
    try {
      const result = await runProgram({ args: [...sets(changed), ...operand()], files: driverFiles() });
      if (mine !== fileNumber) return;
      if (result.status === 0) {
        current = result.written.get(original.name) || current;
        showChanges((result.out + result.err).trim());
        offerDownload();
        await fillSettings(sent);
        startDialogue();
        return;
      }
      // Refused: nothing was written. The program names the first field it refuses; the rest are
      // tried together, without it, to name every field that would be refused.
      const refused = [];
      let rest = changed;
      let said = result;
      for (let found = refusalIn(said.err); found && rest.some((c) => c.name === found.key); found = refusalIn(said.err)) {
        refused.push(found);
        rest = rest.filter((c) => c.name !== found.key);
        if (!rest.length) break;
        said = await runProgram({ args: ['--dry-run', ...sets(rest), ...operand()], files: driverFiles() });
        if (mine !== fileNumber) return;
        if (said.status === 0) break;
      }
      for (const { key, reason } of refused) markRefused(key, reason);
      const count = refused.length;
      showChanges(count ? 'Nothing was changed: ' + count + ' field' + (count > 1 ? 's were' : ' was') + ' refused.'
        : (result.out + result.err).trim(), refused);
    } catch (e) {
      showChanges('Nothing was changed: ' + (e && e.message ? e.message : e));
    } finally {
      applying = false;
      form.removeAttribute('aria-busy');
      $('#busy').textContent = '';
    }
  }
  form.addEventListener('submit', (e) => { e.preventDefault(); applySettings(); });

  // From a web host the page keeps its own files, to open again without the network.
  if (!fromDisk && 'serviceWorker' in navigator) {
    navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  window.kormixPage = { runProgram, settingsFromJson };
})();
