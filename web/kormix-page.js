'use strict';
// The page around the module: the driver file in and out, the dialogue on an 80 x 25 PC screen,
// and the settings as a form answered through the program's own --show, --set and --dry-run.
(() => {
  const $ = (selector) => document.querySelector(selector);
  const body = document.body;
  const encode = (text) => new TextEncoder().encode(text);
  const decode = (bytes) => new TextDecoder('utf-8').decode(bytes);

  // The 16 colours of the PC's text mode, by attribute nibble.
  const PC_COLORS = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
    '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  // The colour a palette register value makes: bits 0-2 blue, green, red at two thirds, bits 3-5
  // the same at one third.
  const registerColor = (value) => {
    const level = (high, low) => (((value >> high) & 1) * 0xaa + ((value >> low) & 1) * 0x55);
    const hex = (n) => n.toString(16).padStart(2, '0');
    return '#' + hex(level(2, 5)) + hex(level(1, 4)) + hex(level(0, 3));
  };

  // ---- one run of the module ----------------------------------------------------------------

  // The module: from a web host the .wasm beside its script, from a folder on the disk (where a
  // browser loads no separate .wasm) the script with the module inlined.
  const moduleLoaded = window.createKormix ? Promise.resolve() : new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = location.protocol === 'file:' ? 'kormix.js' : 'kormix-http.js';
    script.onload = resolve;
    script.onerror = () => reject(new Error('the module ' + script.src + ' did not load'));
    document.head.appendChild(script);
  });

  // Runs `program` with `args` on a fresh module instance (one dialogue per instance). `files`
  // maps names to bytes; `input(capacity, waiting)` resolves to the next bytes of standard input;
  // `screen(cells, row, column)` receives the PC screen when `page` is set. Resolves to the exit
  // status, the text of standard output and error, and the files the run wrote.
  async function runProgram({ program = 'kormix-install', args = [], files = new Map(), page = false,
    input = async () => new Uint8Array(0), screen = null }) {
    const out = [];
    const err = [];
    const written = new Map();
    const open = new Map();
    const nameOf = (bytes) => decode(bytes);
    const statusOf = (name) => ({ regular: true, size: files.get(name).length, dev: 0x7e6, ino: 1 + [...files.keys()].indexOf(name) });
    const host = {
      errno: '',
      write(fd, bytes) { (fd === 2 ? err : out).push(decode(bytes)); },
      read: input,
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
    await moduleLoaded;
    const module = await createKormix({ kormixHost: host });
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

  // ---- the driver file ------------------------------------------------------------------------

  let original = null;   // { name, bytes } as it came
  let current = null;    // the bytes as the last completed run left them
  let generation = 0;    // a newer run makes the older one's answers go nowhere

  function offerDownload() {
    const link = $('#download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(new Blob([current], { type: 'application/octet-stream' }));
    link.download = original.name;
    link.setAttribute('aria-disabled', 'false');
  }

  async function takeFile(file) {
    generation++;  // whatever ran on the file before goes nowhere
    delete body.dataset.exit;
    delete body.dataset.waiting;
    body.dataset.waits = '0';
    $('#restart').disabled = true;
    original = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    current = original.bytes;
    $('#file-name').textContent = file.name + ', ' + current.length + ' bytes';
    $('#restart').disabled = false;
    $('#download').setAttribute('aria-disabled', 'true');
    // The dialogue first, so that its banner is not kept waiting by the form's own runs.
    startDialogue();
    await fillSettings();
  }

  $('#driver-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (!file) return;
    takeFile(file);
    e.target.value = '';  // the same file chosen again is taken again
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (e.dataTransfer.files[0]) takeFile(e.dataTransfer.files[0]);
  });
  $('#restart').addEventListener('click', () => startDialogue());
  $('#resident').addEventListener('change', () => { if (original) startDialogue(); });

  // ---- the dialogue ---------------------------------------------------------------------------

  const consoleView = $('#console');
  const answer = $('#answer');
  let deliver = null;     // hands the next input bytes to the waiting run
  let lastRows = [];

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
          run += String.fromCharCode(cells[(row * 80 + column) * 2]);
          column++;
        }
        const span = document.createElement('span');
        span.textContent = run;
        span.dataset.attribute = attribute.toString(16).toUpperCase().padStart(2, '0');
        span.style.color = PC_COLORS[attribute & 15];
        span.style.backgroundColor = PC_COLORS[(attribute >> 4) & 7];
        if (attribute & 0x80) span.className = 'blink';
        line.appendChild(span);
        text += run;
      }
      rows.push(text.trimEnd());
      fragment.appendChild(line);
    }
    consoleView.replaceChildren(fragment);
    // New lines of text are read out politely.
    const fresh = rows.filter((r, i) => r && r !== lastRows[i] && !lastRows.includes(r));
    if (fresh.length) $('#announce').textContent = fresh.join('\n');
    lastRows = rows;
  }

  function startDialogue() {
    const mine = ++generation;
    delete body.dataset.exit;
    delete body.dataset.waiting;
    body.dataset.waits = '0';
    deliver = null;
    const files = new Map([[original.name, current]]);
    const args = [original.name];
    let program = 'kormix-install';
    if ($('#resident').checked) {
      program = 'kormix-install-sim';
      files.set(RESIDENT_MEMORY, new Uint8Array(0));
      args.unshift('--memory', RESIDENT_MEMORY);
    }
    const input = (capacity, waiting) => new Promise((resolve) => {
      if (mine !== generation) return;  // an abandoned run waits for ever
      body.dataset.waiting = waiting;
      body.dataset.waits = String(Number(body.dataset.waits || 0) + 1);
      deliver = (bytes) => { deliver = null; delete body.dataset.waiting; resolve(bytes); };
      if (waiting === 'line') answer.focus();
    });
    const screen = (cells) => { if (mine === generation) showScreen(cells); };
    runProgram({ program, args, files, page: true, input, screen }).then((result) => {
      if (mine !== generation) return;
      const bytes = result.written.get(original.name);
      if (result.status === 0) {
        current = bytes || current;
        offerDownload();
        fillSettings();
      }
      if (result.err) $('#announce').textContent = result.err;
      body.dataset.exit = String(result.status);
    });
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
    if (body.dataset.waiting !== 'key' || e.target.closest('#settings')) return;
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
  // and palette.1); a menu's setting is its row, or its size where it is no row; what no
  // question answers (the format, the driver's name, the facts) is left out.
  const NOT_SETTINGS = new Set(['format', 'driver', 'facts', 'signature', 'kind']);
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
      if (value === null || value === undefined) settings[key] = '';
      else if (key === 'vector' || key.startsWith('palette.')) settings[key] = typeof value === 'number' ? hex(value) : String(value).replace(/H$/i, '');
      else if (key === 'color-model') settings[key] = String(value).replace(/\D+/g, '');
      else settings[key] = String(value);
    };
    const walk = (object, prefix) => {
      for (const [name, value] of Object.entries(object)) {
        const key = prefix + name;
        if (NOT_SETTINGS.has(key)) continue;
        if (key === 'resolution' || key === 'autoshade') settings[key] = menu(key, value);
        else if (value && typeof value === 'object') walk(value, key + '.');
        else put(key, value);
      }
    };
    walk(json, '');
    const notes = (json.facts && Array.isArray(json.facts.notes)) ? json.facts.notes : [];
    return { settings, notes, shownAs };
  }

  // The rows of the menus, as the dialogue lists them for this driver, each under the heading of
  // its section.
  function menuRows(transcript) {
    const menus = { resolution: [], autoshade: [], 'color-model': [] };
    let section = null;
    let rows = null;
    for (const line of transcript.split('\n')) {
      if (/AutoShade/.test(line)) section = 'autoshade';
      else if (/Resolution Data/.test(line)) section = 'resolution';
      else if (/Color Model\s*$/.test(line)) section = 'color-model';
      if (/^Available .* are:/.test(line.trim())) { rows = section ? menus[section] : null; continue; }
      const m = /^\s+(\d+)\.\s+(.*\S)\s*$/.exec(line);
      if (rows && m) rows.push({ row: m[1], label: m[2].replace(/\s+/g, ' ') });
      else if (rows && rows.length && !line.trim()) rows = null;
    }
    return menus;
  }

  const form = $('#settings');
  let initial = {};

  function swatchFor(key, value) {
    if (key.startsWith('palette.')) {
      return /^[0-9a-f]{1,2}$/i.test(value) ? registerColor(parseInt(value, 16) & 63) : null;
    }
    if (key.startsWith('screen.') || key.startsWith('drawing.')) {
      return /^\d{1,2}$/.test(value) && Number(value) < 16 ? PC_COLORS[Number(value)] : null;
    }
    return undefined;  // no colour
  }

  function field(key, value, rows, shownAs) {
    const div = document.createElement('div');
    div.className = 'field';
    const id = 'setting-' + key.replace(/\./g, '-');
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = key;
    const swatch = document.createElement('span');
    let control;
    if (rows && rows.length) {
      control = document.createElement('select');
      const options = key === 'color-model'
        ? rows.map((r) => ({ value: r.label.replace(/\D+/g, ''), label: r.label }))
        : rows.map((r) => ({ value: r.row, label: r.row + '. ' + r.label }));
      const same = (label) => mode(label) === value || mode(label).startsWith(value + 'x');
      let chosen = options.find((o) => o.value === value || same(o.label));
      if (!chosen) { chosen = { value, label: 'as now: ' + (shownAs || value) }; options.unshift(chosen); }
      for (const o of options) control.add(new Option(o.label, o.value, false, o === chosen));
      initial[key] = chosen.value;
    } else {
      control = document.createElement('input');
      control.value = value;
      control.inputMode = key === 'vector' || key.startsWith('palette.') ? 'text' : 'numeric';
      control.autocomplete = 'off';
      initial[key] = value;
    }
    control.id = id;
    control.name = key;
    const paint = () => {
      const color = swatchFor(key, control.value.trim());
      if (color === undefined) return;
      swatch.className = 'swatch' + (color ? '' : ' none');
      swatch.style.backgroundColor = color || '';
      swatch.title = color ? 'shows as ' + color : 'no colour';
    };
    control.addEventListener('input', paint);
    paint();
    div.append(label, swatch, control);
    return div;
  }
  const mode = (label) => {
    const m = /(\d+)\s*x\s*(\d+)(?:\s*by\s*(\d+))?/.exec(label);
    return m ? m.slice(1).filter(Boolean).join('x') : label;
  };

  async function fillSettings() {
    const files = () => new Map([[original.name, current]]);
    const shown = await runProgram({ args: ['--show', '--json', original.name], files: files() });
    if (shown.status !== 0) {
      form.replaceChildren(Object.assign(document.createElement('p'), { textContent: shown.err.trim() }));
      $('#apply').disabled = true;
      return;
    }
    const { settings, notes, shownAs } = settingsFromJson(JSON.parse(shown.out));
    const tour = await runProgram({ args: ['--dry-run', original.name], files: files() });
    const rows = menuRows(tour.out);
    initial = {};
    const groups = new Map();
    for (const [key, value] of Object.entries(settings)) {
      const group = key.includes('.') ? key.split('.')[0] : 'driver';
      if (!groups.has(group)) {
        const set = document.createElement('fieldset');
        set.append(Object.assign(document.createElement('legend'), { textContent: group }));
        groups.set(group, set);
      }
      groups.get(group).append(field(key, value, rows[key], shownAs[key]));
    }
    const said = notes.map((note) => Object.assign(document.createElement('p'), { className: 'note', textContent: note }));
    form.replaceChildren(...said, ...groups.values());
    $('#apply').disabled = false;
  }

  const refusalOf = (key, text) => {
    for (const line of text.split('\n')) {
      const at = line.indexOf('--set ' + key + ': ');
      if (at >= 0) return line.slice(at + key.length + 8).replace(/ \(see '[^']*'\)$/, '');
    }
    return text.trim();
  };

  async function applySettings() {
    for (const old of form.querySelectorAll('.refusal')) old.remove();
    const changed = [...form.elements].filter((c) => c.name && c.value.trim() !== initial[c.name]);
    if (!changed.length) { $('#changes').textContent = 'No field was changed.'; return; }
    const files = () => new Map([[original.name, current]]);
    const refuse = (control, reason) => {
      const note = document.createElement('span');
      note.className = 'refusal';
      note.id = 'refusal-' + control.id;
      note.setAttribute('role', 'alert');
      note.textContent = reason;
      control.setAttribute('aria-describedby', note.id);
      control.parentElement.append(note);
    };
    const nothing = (count) => 'Nothing was changed: ' + count + ' field' + (count > 1 ? 's were' : ' was') + ' refused.';
    // Each field by the rules of --set alone, so that every refusal is shown beside its field.
    let refused = 0;
    for (const control of changed) {
      const set = control.name + '=' + control.value.trim();
      const check = await runProgram({ args: ['--set', set, '--dry-run', original.name], files: files() });
      if (check.status !== 0) {
        refused++;
        refuse(control, refusalOf(control.name, check.err));
      }
    }
    if (refused) {
      $('#changes').textContent = nothing(refused);
      return;
    }
    const args = changed.flatMap((c) => ['--set', c.name + '=' + c.value.trim()]);
    const result = await runProgram({ args: [...args, original.name], files: files() });
    $('#changes').textContent = (result.out + result.err).trim();
    // Fields sound alone may still be refused together (a question another answer leaves out).
    const together = changed.filter((c) => result.err.includes('--set ' + c.name + ': '));
    for (const control of together) refuse(control, refusalOf(control.name, result.err));
    if (together.length) $('#changes').textContent = nothing(together.length);
    if (result.status === 0) {
      current = result.written.get(original.name) || current;
      offerDownload();
      await fillSettings();
      startDialogue();
    }
  }
  $('#apply').addEventListener('click', () => applySettings());
  form.addEventListener('submit', (e) => { e.preventDefault(); applySettings(); });

  window.kormixPage = { runProgram, settingsFromJson };
})();
