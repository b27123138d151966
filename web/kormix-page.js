'use strict';
// The page around the module: the driver file in and out, the dialogue on an 80 x 25 PC screen,
// and the settings as a form answered through the program's own --show, --set and --dry-run.
(() => {
  const $ = (selector) => document.querySelector(selector);
  const body = document.body;
  const encode = (text) => new TextEncoder().encode(text);
  const decode = (bytes) => new TextDecoder('utf-8').decode(bytes);
  const plural = (n, one, many = one + 's') => n + ' ' + (n === 1 ? one : many);

  // The 16 colours of the PC's text mode, by attribute nibble. Light blue, the colour of the
  // dialogue's headings, is drawn a shade lighter as text, so that it reads on black (4.9:1).
  const PC_COLORS = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500',
    '#aaaaaa', '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  const PC_COLOR_NAMES = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'brown', 'light grey',
    'dark grey', 'light blue', 'light green', 'light cyan', 'light red', 'light magenta', 'yellow', 'white'];
  const TEXT_COLORS = PC_COLORS.map((c, i) => (i === 9 ? '#6666ff' : c));
  // The colour a palette register value makes on the board: bits 0-2 blue, green, red at two
  // thirds, bits 3-5 the same at one third (rgbRGB); the board takes no more than these six bits.
  const registerColor = (value) => {
    const level = (high, low) => (((value >> high) & 1) * 0xaa + ((value >> low) & 1) * 0x55);
    const hex = (n) => n.toString(16).padStart(2, '0');
    return '#' + hex(level(2, 5)) + hex(level(1, 4)) + hex(level(0, 3));
  };
  // A colour's name, to be read out: the PC's own name for one of its 16, else its hue and
  // lightness in words.
  function colorName(hex) {
    const known = PC_COLORS.indexOf(hex);
    if (known >= 0) return PC_COLOR_NAMES[known];
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const high = Math.max(r, g, b);
    const low = Math.min(r, g, b);
    const light = (high + low) / 2;
    const shade = light < 0.3 ? 'dark ' : light > 0.75 ? 'pale ' : light > 0.55 ? 'light ' : '';
    if (high - low < 0.1) return light < 0.5 ? 'dark grey' : 'light grey';
    let hue = 0;
    if (high === r) hue = ((g - b) / (high - low) + 6) % 6;
    else if (high === g) hue = (b - r) / (high - low) + 2;
    else hue = (r - g) / (high - low) + 4;
    const HUES = ['red', 'orange', 'yellow', 'yellow-green', 'green', 'sea green', 'cyan', 'azure', 'blue', 'violet', 'purple', 'pink'];
    return shade + HUES[Math.round(hue * 2) % 12];
  }

  // ---- the module: fetched and compiled once per page load, a fresh instance for each run ----

  const moduleState = $('#module-state');
  const offlineState = $('#offline-state');
  function showModuleFailure(error) {
    moduleState.hidden = false;
    const why = error && error.message ? error.message : String(error);
    const network = /fetch|network|load/i.test(why);
    $('#module-words').textContent = 'The installer could not be started' +
      (network ? ': its files could not be fetched, so the network may be down' : '') + ' (' + why + '). ' +
      'Try again once the network is back.';
  }

  // From a web host the .wasm beside its script, from a folder on the disk (where a browser loads
  // no separate .wasm) the script with the module inlined. From a web host the module that reads
  // disk images is another, loaded with the page's own script for them once an image is put in.
  const fromDisk = location.protocol === 'file:';
  const moduleName = (images) => (fromDisk ? 'kormix' : images ? 'kormix-image-http' : 'kormix-http');
  const scripts = {};
  function scriptLoaded(src, made = () => true) {
    if (!scripts[src]) {
      scripts[src] = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = src;
        // Each module's script names its maker createKormix: it is taken as soon as it is made.
        script.onload = () => resolve(made());
        script.onerror = () => { script.remove(); reject(new Error('its script ' + script.src + ' did not load')); };
        document.head.appendChild(script);
      });
      scripts[src].catch(() => { delete scripts[src]; });  // the next try loads it afresh
    }
    return scripts[src];
  }
  const makerOf = (images) => scriptLoaded(moduleName(images) + '.js', () => window.createKormix);
  // The module and the page's script that read disk images.
  const imageSupport = () => Promise.all([makerOf(true), scriptLoaded('kormix-page-image.js')]).then(() => window.kormixImages);

  // The inlined module is compiled by its own script; the first instance's compiled module is
  // kept, and every later instance is made from it.
  async function compileInlined(createKormix) {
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

  // From a web host a service worker keeps the page's files and the module, fetched as it is
  // installed, so that the page works offline from its first visit on. On that first visit the
  // module is taken from what the worker keeps rather than fetched a second time; once the
  // worker serves the page, the module comes through it.
  const worker = !fromDisk && 'serviceWorker' in navigator && window.caches;
  const workerInstalled = !worker ? Promise.resolve(false) : navigator.serviceWorker.register('service-worker.js').then(async (registration) => {
    const installing = registration && (registration.installing || registration.waiting || registration.active);
    if (!installing) return false;
    await new Promise((resolve) => {
      const settled = () => { if (installing.state === 'activated' || installing.state === 'redundant') resolve(); };
      installing.addEventListener('statechange', settled);
      settled();
    });
    return installing.state === 'activated';
  }, () => false);
  // The files the page needs to work, and those it needs for a disk image, which the worker keeps
  // once the page has started (kept in the background, they leave the first load as small).
  const OWN_ESSENTIALS = ['index.html', 'kormix-page.js', 'kormix-http.js', 'kormix-http.wasm'];
  const FOR_IMAGES = ['kormix-page-image.js', 'kormix-image-http.js', 'kormix-image-http.wasm'];
  async function sayOffline() {
    if (fromDisk) {
      offlineState.textContent = 'Opened from a folder on this computer: the page needs no network.';
      return;
    }
    if (!(await workerInstalled)) return;
    const registration = await navigator.serviceWorker.ready;
    await new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      registration.active.postMessage('keep-for-images', [channel.port2]);
    });
    const kept = await Promise.all([...OWN_ESSENTIALS, ...FOR_IMAGES].map((file) => caches.match(file)));
    if (kept.every(Boolean)) {
      offlineState.textContent = 'Ready to work offline: this page and its installer are kept in this browser.';
      body.dataset.offline = 'ready';
    }
  }

  async function moduleResponse(file) {
    if (worker && !navigator.serviceWorker.controller && (await workerInstalled)) {
      const kept = await caches.match(file);
      if (kept) return kept;
    }
    const response = await fetch(file, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(file + ': ' + response.status + ' ' + response.statusText);
    return response;
  }

  // Each module with its maker, compiled once.
  const compiling = {};
  function compiledModule(images = false) {
    const name = moduleName(images);
    if (!compiling[name]) {
      compiling[name] = makerOf(images).then(async (maker) => ({ maker,
        compiled: await (fromDisk ? compileInlined(maker)
          : moduleResponse(name + '.wasm').then((response) => WebAssembly.compileStreaming(response))) }));
      compiling[name].catch(() => { delete compiling[name]; });  // the next run tries again
    }
    return compiling[name];
  }

  // The PC's character set, from the module: the character each byte shows on the screen.
  let pcCharacters = null;

  async function newInstance(host, images = false) {
    const { maker, compiled } = await compiledModule(images);
    const module = await new Promise((resolve, reject) => {
      maker({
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

  // The page's own files lie in a folder of their own: a user's file name holds no slash, so
  // none can meet them.
  const OWN_FOLDER = 'kormix-page/';

  // Runs `program` with `args` on a fresh module instance (one dialogue per instance). `files`
  // maps names to bytes; `input(capacity, waiting, lastWritten)` resolves to the next bytes of
  // standard input; `screen(cells, row, column)` receives the PC screen when `page` is set, and
  // `resident` runs the simulator's dialogue on a PC holding an active copy of the driver.
  // Resolves to the exit status, the text of standard output and error, and the files the run
  // wrote. A disk image among `files` is read by the module that reads images, through its file
  // calls (kormix-page-image.js).
  function runProgram(options) {
    const images = window.kormixImages;
    const image = images && [...(options.files || [])].find(([, bytes]) => images.isImage(bytes));
    return image ? images.runOn(image, options, runOnce) : runOnce(options);
  }
  async function runOnce({ program = 'kormix-install', args = [], files = new Map(), page = false,
    resident = false, input = async () => new Uint8Array(0), screen = null }, image) {
    const out = [];
    const err = [];
    const written = new Map();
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
        return encode([...files.keys()].filter((n) => !n.includes('/')).map((n) => n + '/').join(''));
      },
      readFile(name) {
        const bytes = files.get(nameOf(name));
        if (!bytes) host.errno = 'ENOENT';
        return bytes || null;
      },
      writable: () => true,
      writeFile(name, bytes) { files.set(nameOf(name), bytes); written.set(nameOf(name), bytes); return true; },
      stat(name) {
        if (!files.has(nameOf(name))) { host.errno = 'ENOENT'; return null; }
        return statusOf(nameOf(name));
      },
      open() { host.errno = 'ENOENT'; return -1; },
    };
    // A copy of the image is the one file of the module's file calls.
    const copy = image && image[1].slice();
    if (image) host.disk = window.kormixImages.diskCalls(host, image[0], copy, files);
    let module;
    try {
      module = await newInstance(host, Boolean(image));
    } catch (e) {
      showModuleFailure(e);
      throw e;
    }
    moduleState.hidden = true;
    const request = JSON.stringify({ program, args, page, resident });
    const status = await module.ccall('kormix_run', 'number', ['string'], [request], { async: true });
    if (image && !copy.sameAs(image[1])) written.set(image[0], copy);
    return { status, out: out.join(''), err: err.join(''), written };
  }

  // The driver's name is an operand, whatever it begins with; inside a disk image, its DOS path,
  // and the partition where DOS gives its volume no letter.
  function operand() {
    const inside = original.image && original.image.inside;
    if (!inside) return ['--', original.name];
    return ['--image=' + original.name, ...(inside.partition ? ['--partition', inside.partition] : []), '--', inside.path];
  }
  const driverFiles = (bytes = current) => new Map([[original.name, bytes]]);
  // What a run with `args` makes of `bytes`, none kept: the bytes it wrote (or the same when it
  // wrote none), or null with its words when it refused.
  async function tryOn(bytes, args) {
    const result = await runProgram({ args: [...args, ...operand()], files: driverFiles(bytes.slice()) });
    return { ...result, bytes: result.status === 0 ? result.written.get(original.name) || bytes : null };
  }
  // The settings of `bytes` as --show --json gives them, or the run's words when it refused.
  async function shownOf(bytes) {
    const run = await runProgram({ args: ['--show', '--json', ...operand()], files: driverFiles(bytes) });
    return run.status === 0 ? { shown: settingsFromJson(JSON.parse(run.out)) } : { refused: run.err };
  }

  // ---- the driver file ------------------------------------------------------------------------

  // A .COM program is at most 64 KB, and only its first 4096 bytes hold settings: of a larger
  // file only this much is read, and the rest goes into the download untouched. A disk image up
  // to WHOLE_IMAGE is read whole and downloaded whole; a larger one is edited in place, where the
  // browser can write into a chosen file.
  const LARGEST_PROGRAM = 65536 - 256;
  const WHOLE_IMAGE = 64 * 1048576;
  let original = null;   // { name, size, head, rest, image } as it came: its first bytes and the
                         // rest as a Blob; or for a disk image all its bytes, and in `image` the
                         // drivers in it, the one chosen (`inside`) and whether it is edited in place
  let current = null;    // the first bytes as the last completed run left them
  let downloaded = null; // the bytes last downloaded
  let generation = 0;    // a newer run makes the older one's answers go nowhere
  let fileNumber = 0;    // a newer file makes the older one's form runs go nowhere
  let verdict = null;    // why the file is no driver the page can configure, or null

  const sameBytes = (a, b) => (a.sameAs ? a.sameAs(b) : a.length === b.length && a.every((x, i) => x === b[i]));
  const downloadButton = $('#download');
  const inPlace = () => Boolean(original && original.image && original.image.inPlace);
  // The driver's name as the page shows it: inside an image, its DOS path.
  const driverName = () => (original.image && original.image.inside ? original.image.inside.path : original.name);
  const changedDriver = () => Boolean(original && current && (original.image || !verdict) && !sameBytes(current, original.head));
  const notDownloaded = () => changedDriver() && !inPlace() && current !== downloaded;
  function offerDownload() {
    const ready = changedDriver();
    downloadButton.disabled = !ready;
    downloadButton.hidden = inPlace();
    for (const button of [downloadButton, $('#download-done')]) button.classList.toggle('ready', ready && current !== downloaded);
    $('#ready').textContent = !ready ? '' : inPlace() ? 'Written into ' + original.name + '.' : current === downloaded ? 'Downloaded.' : 'Ready to download.';
  }
  function downloadDriver() {
    if (inPlace()) {
      $('#busy').textContent = 'Nothing to download: ' + original.name + ' is written in place.';
      return;
    }
    if (!changedDriver()) {
      $('#busy').textContent = 'Nothing to download: no setting differs from the file as loaded.';
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(original.image ? current.blob() : new Blob([current, original.rest], { type: 'application/octet-stream' }));
    link.download = original.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    downloaded = current;
    offerDownload();
  }
  downloadButton.addEventListener('click', downloadDriver);
  $('#download-done').addEventListener('click', downloadDriver);
  document.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 's') {
      e.preventDefault();
      downloadDriver();
    }
  });
  // The bytes a completed run left become the driver as it is now; into an image edited in place
  // they are written first. The reason when that failed, and then nothing changed.
  async function keepResult(bytes) {
    if (!bytes) return null;
    if (inPlace()) {
      try {
        await window.kormixImages.writeInPlace(current, bytes);
      } catch (e) {
        return 'the changes could not be written into ' + original.name + ': ' + (e && e.message ? e.message : e) + '. The image is as it was.';
      }
    }
    current = bytes;
    return null;
  }

  // Work not downloaded, by what it is: what an action would drop is asked about first.
  function workLost(kinds) {
    const lost = [];
    if (kinds.includes('driver') && notDownloaded()) lost.push('the changed ' + (original.image ? 'image' : 'driver') + ', not downloaded');
    const edits = kinds.includes('edits') ? editedControls().length : 0;
    if (edits) lost.push(plural(edits, 'edited field') + ' not applied');
    const answers = kinds.includes('answers') ? dialogueAnswers() : 0;
    if (answers) lost.push('the dialogue\'s ' + plural(answers, 'answer') + ' so far');
    return lost;
  }
  function mayDrop(action, kinds) {
    const lost = workLost(kinds);
    return !lost.length || window.confirm(action + ' drops ' + lost.join('; ') + '. Drop ' + (lost.length > 1 ? 'them' : 'it') + ' and go on?');
  }
  const EVERYTHING = ['driver', 'edits', 'answers'];
  window.addEventListener('beforeunload', (e) => {
    if (workLost(EVERYTHING).length) {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  // A file's size for a person.
  const sizeWords = (n) => (n < 10000 ? n + ' bytes' : n < 1e6 ? Math.round(n / 1024) + ' KB'
    : n < 1e9 ? (n / 1048576).toFixed(1) + ' MB' : (n / 1073741824).toFixed(1) + ' GB');

  // What the program said when it refused the file, in a person's words.
  function sayVerdict(said) {
    const name = driverName();
    const size = original.image ? original.image.inside.size : original.size;
    const big = size > LARGEST_PROGRAM ? ' At ' + sizeWords(size) + ' it is also larger than any .COM program can be (64 KB).' : '';
    // What the image's own checks found, in the program's words, which say what to do.
    if (original.image && /fsck\.fat/.test(said)) return name + ' cannot be read in ' + original.name + ': ' + said.replace(/^kormix-install: /gm, '').trim();
    if (/holds 0 bytes/.test(said)) return name + ' is empty: there is nothing in it to configure. Choose the driver file itself.';
    const few = /holds (\d+) bytes?, too few/.exec(said);
    if (few) return name + ' holds only ' + few[1] + ' bytes, too few for a driver. Choose the driver file itself.';
    if (/signature word/.test(said)) return name + ' is not a driver this page can configure: its first bytes are not those of one.' + big + ' Choose the driver file itself.';
    if (/damaged/.test(said)) return name + ' looks like a driver but is damaged or cut short: its settings would lie beyond the end of the file. Use an undamaged copy.';
    return name + ' cannot be configured: ' + said.replace(/^kormix-install: ([^:]*: )?/gm, '').trim();
  }
  function showFileVerdict(words) {
    verdict = words;
    const problem = $('#file-problem');
    problem.hidden = !words;
    problem.textContent = words || '';
    $('#file-name').classList.toggle('bad', Boolean(words));
    $('#file-name').dataset.mark = words ? 'bad' : 'good';
    if (words) {
      $('#file-name').textContent = '\u2716 ' + original.name + ', ' + sizeWords(original.size) + ': ' + (!original.image ? 'not a driver to configure'
        : original.image.inside ? 'a disk image; ' + driverName() + ' cannot be configured' : 'a disk image, no driver to configure here');
    }
    offerDownload();
  }

  // The page's script and module for disk images when `file` is one; null for a driver, or for
  // anything else, which the driver's load then refuses. Only what the driver's load does not
  // take is asked about.
  async function imageSupportFor(file, head) {
    const driver = await runProgram({ args: ['--show', '--', file.name], files: new Map([[file.name, head]]) }).catch(() => null);
    if (!driver || driver.status === 0) return null;
    const images = await imageSupport();
    return (await images.isDiskImage(await newInstance({}, true), file, head)) ? images : null;
  }

  // Puts a file in (a File, or a name and bytes), once what it would drop is let go. `handle`
  // (a promise of one) lets a disk image too large to be held whole be edited in place;
  // `alwaysInPlace` edits any image in place.
  async function takeFile(file, how = 'Choosing another file', handle = null, alwaysInPlace = false, ask = true) {
    if (ask && !mayDrop(how, EVERYTHING)) return false;
    generation++;  // whatever ran on the file before goes nowhere
    const mine = ++fileNumber;
    delete body.dataset.exit;
    delete body.dataset.waiting;
    body.dataset.waits = '0';
    $('#restart').disabled = true;
    $('#image-drivers').hidden = true;
    $('.dialogue').hidden = true;
    // The file line names the new file at once; what was said of the one before goes.
    $('#file-problem').hidden = true;
    $('#file-name').classList.remove('bad');
    delete $('#file-name').dataset.mark;
    $('#file-name').textContent = file.name + ', ' + sizeWords(file.size);
    const size = file.size;
    const head = new Uint8Array(await file.slice(0, LARGEST_PROGRAM).arrayBuffer());
    let images;
    try {
      images = await imageSupportFor(file, head);
    } catch (e) {
      // Without the module for disk images the file cannot be told: the page says so, and tries again.
      retryWork = () => takeFile(file, how, handle, alwaysInPlace, false);
      showModuleFailure(e);
      return false;
    }
    if (mine !== fileNumber) return false;
    retryWork = () => { if (original) { startDialogue(); fillSettings(); } };
    original = { name: file.name, size, head, rest: file.slice(head.length), image: null };
    current = head;
    downloaded = null;
    loaded = null;
    body.dataset.file = 'in';
    showFileVerdict(null);
    $('#file-name').textContent = file.name + ', ' + sizeWords(size);
    $('.chooser span').textContent = 'Choose another file';
    $('#dialogue-done').hidden = true;
    $('#busy').textContent = '';
    for (const button of [downloadButton, $('#download-done')]) button.textContent = 'Download the changed ' + (images ? 'image' : 'driver');
    offerDownload();
    showChanges([]);
    if (images) return takeImage(file, images, await handle, alwaysInPlace, mine);
    startOnDriver();
    return true;
  }
  let retryWork = () => {};  // what the page was doing when the module failed, to do again

  // The dialogue and the form afresh on the driver that is in. The dialogue first, so that its
  // banner is not kept waiting by the form's own runs; but in an image edited in place after
  // them, so that it finds the parts of the image it reads already read.
  async function startOnDriver() {
    $('.dialogue').hidden = false;
    $('#restart').disabled = false;
    clearForm('The settings of ' + driverName() + ' are being read.');
    if (!inPlace()) startDialogue();
    await fillSettings();
    if (inPlace() && !verdict) startDialogue();
  }

  // A disk image: held whole, or edited in place through its handle, and its drivers listed, the
  // first of them chosen.
  async function takeImage(file, images, handle, alwaysInPlace, mine) {
    if (mine !== fileNumber) return false;
    const large = file.size > WHOLE_IMAGE;
    const usable = handle && handle.kind === 'file' && handle.createWritable ? handle : null;
    original.image = { inPlace: false, inside: null };
    if (large && !usable) {
      const open = $('#open-image');
      showFileVerdict(file.name + ' is a disk image of ' + sizeWords(file.size) + ', more than the ' + WHOLE_IMAGE / 1048576 +
        ' MB this page reads whole. ' + (open.hidden ? 'This browser cannot write into a file in place. '
        : 'To edit it in place, open it with "' + open.textContent + '" or drop it on the page. ') +
        'Or use the native program (kormix-install --find ' + file.name + ' lists the drivers in it), or a smaller image.');
      clearForm('No settings to show: ' + verdict);
      return true;
    }
    const edited = usable && (large || alwaysInPlace);
    const bytes = edited ? images.inPlace(usable, file.size) : images.held(new Uint8Array(await file.arrayBuffer()));
    if (mine !== fileNumber) return false;
    Object.assign(original, { head: bytes, rest: new Blob([]) });
    original.image.inPlace = Boolean(edited);
    current = bytes;
    $('#file-name').textContent = file.name + ', ' + sizeWords(file.size) + ': a disk image' + (edited ? ', edited in place' : '');
    offerDownload();
    clearForm('The drivers in ' + file.name + ' are being looked for.');
    let found;
    try {
      found = await runProgram({ args: ['--find=' + file.name], files: new Map([[file.name, bytes]]) });
    } catch (e) {
      retryWork = () => takeFile(file, 'Choosing another file', handle, alwaysInPlace, false);
      return false;
    }
    if (mine !== fileNumber) return false;
    const drivers = images.driversIn(found.out);
    const problems = found.err.replace(/^kormix-install: /gm, '').trim();
    if (!drivers.length) {
      showFileVerdict(/no driver file was found/.test(problems) ? file.name + ' is a disk image, but no driver file was found in it.'
        : file.name + ' cannot be used as a disk image: ' + problems);
      clearForm('No settings to show: ' + verdict);
      return true;
    }
    const list = $('#image-driver-list');
    list.replaceChildren(...drivers.map((d, i) => {
      const choice = Object.assign(document.createElement('input'), { type: 'radio', name: 'image-driver', value: String(i), checked: i === 0 });
      const label = Object.assign(document.createElement('label'), { className: 'check' });
      label.append(choice, ' ' + d.path + (d.partition ? ' on partition ' + d.partition : ''),
        Object.assign(document.createElement('span'), { className: 'driver-facts', textContent: ' ' + d.size + ' bytes, ' + d.kind }));
      return label;
    }));
    $('#image-problems').textContent = problems ? 'Not every folder could be read: ' + problems : '';
    $('#image-drivers').hidden = false;
    original.image.drivers = drivers;
    original.image.inside = drivers[0];
    startOnDriver();
    return true;
  }
  // Another driver of the image: the image keeps what was done to it; the form's edits and the
  // dialogue's answers are asked about first.
  $('#image-driver-list').addEventListener('change', (e) => {
    const chosen = original.image.drivers[Number(e.target.value)];
    if (!mayDrop('Choosing another driver in the image', ['edits', 'answers'])) {
      $('#image-driver-list').querySelectorAll('input')[original.image.drivers.indexOf(original.image.inside)].checked = true;
      return;
    }
    generation++;
    fileNumber++;
    original.image.inside = chosen;
    loaded = null;
    showFileVerdict(null);
    showChanges([]);
    $('#dialogue-done').hidden = true;
    startOnDriver();
  });

  $('#driver-file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';  // the same file chosen again is taken again; the page names the file
    if (file) takeFile(file);
  });
  // Where the browser can write into a file the user chooses, a disk image is edited in place.
  const openImage = $('#open-image');
  openImage.hidden = !window.showOpenFilePicker;
  openImage.addEventListener('click', async () => {
    let handle;
    try {
      [handle] = await window.showOpenFilePicker();
    } catch (e) {
      return;  // none chosen
    }
    takeFile(await handle.getFile(), 'Opening another file', handle, true);
  });
  $('#sample').addEventListener('click', async () => {
    const module = await newInstance({}).catch(() => null);
    if (!module) return;
    const at = module._malloc(4);
    const from = module._kormix_sample_driver(at);
    const length = module.HEAPU32[at >> 2];
    const bytes = module.HEAPU8.slice(from, from + length);
    module._free(at);
    takeFile(new File([bytes], 'TARNWICK.COM'), 'Taking the sample driver');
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
    // The handle, where the browser gives one, is asked for now: the drop's items last no longer.
    const item = [...e.dataTransfer.items].find((i) => i.kind === 'file');
    const handle = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null;
    if (e.dataTransfer.files[0]) takeFile(e.dataTransfer.files[0], 'Dropping another file', handle);
  });
  $('#restart').addEventListener('click', () => {
    if (mayDrop('Starting the dialogue again', ['answers'])) startDialogue();
  });
  const residentBox = $('#resident');
  residentBox.addEventListener('change', () => {
    if (!original) return;
    if (!mayDrop(residentBox.checked ? 'A resident copy' : 'Leaving the resident copy', ['answers'])) {
      residentBox.checked = !residentBox.checked;
      return;
    }
    startDialogue();
  });

  // ---- the dialogue ---------------------------------------------------------------------------

  const consoleView = $('#console');
  const screenBox = $('.screen-box');
  const answer = $('#answer');
  const announcer = $('#announce');
  let deliver = null;     // hands the next input bytes to the waiting run
  let rowsAtWait = [];    // the screen's text when the dialogue last waited
  let rowsNow = [];
  let rawRows = [];
  let cursor = { row: 0, column: 0 };
  let quietStart = false; // a dialogue the page started again itself says nothing until asked

  function showScreen(cells, row, column) {
    const rows = [];
    const raw = [];
    const fragment = document.createDocumentFragment();
    for (let r = 0; r < 25; r++) {
      const line = document.createElement('div');
      line.className = 'row';
      let text = '';
      for (let c = 0; c < 80;) {
        const attribute = cells[(r * 80 + c) * 2 + 1];
        let run = '';
        while (c < 80 && cells[(r * 80 + c) * 2 + 1] === attribute) {
          run += pcCharacters[cells[(r * 80 + c) * 2]];
          c++;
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
      raw.push(text);
      rows.push(text.trimEnd());
      fragment.appendChild(line);
    }
    consoleView.replaceChildren(fragment);
    rowsNow = rows;
    rawRows = raw;
    cursor = { row: row || 0, column: column || 0 };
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
    if (text && !quietStart) announcer.textContent = text;
    quietStart = false;
    rowsAtWait = now;
  }

  // The question being asked, as the screen shows it left of the cursor, for a screen too narrow
  // to show all 80 columns: the text after the question before it on the same row.
  function showQuestion() {
    let text = (rawRows[cursor.row] || '').slice(0, cursor.column).trimEnd();
    const before = text.lastIndexOf(']:', text.length - 3);
    if (before >= 0) text = text.slice(before + 2);
    text = text.trim();
    for (let r = cursor.row - 1; !text && r >= 0; r--) text = rowsNow[r].trim();
    $('#question').textContent = text;
  }
  function followWidth() {
    if (screenBox.scrollWidth > screenBox.clientWidth + 1) body.dataset.narrow = '';
    else delete body.dataset.narrow;
  }
  window.addEventListener('resize', followWidth);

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

  // `quiet`: the page starts it again itself, after an Apply that has said what it did.
  function startDialogue(quiet = false) {
    const mine = ++generation;
    delete body.dataset.exit;
    setWaiting(null);
    body.dataset.waits = '0';
    deliver = null;
    rowsAtWait = [];
    quietStart = quiet;
    $('#dialogue-done').hidden = true;
    const input = (capacity, waiting) => new Promise((resolve) => {
      if (mine !== generation) return;  // an abandoned run waits for ever
      announceNew();
      showQuestion();
      followWidth();
      setWaiting(waiting);
      body.dataset.waits = String(Number(body.dataset.waits || 0) + 1);
      deliver = (bytes) => { deliver = null; setWaiting(null); resolve(bytes); };
      // The answer box takes the focus only from the dialogue itself, never from the form.
      const at = document.activeElement;
      if (waiting === 'line' && !(at && at.closest('#settings, .settings-tools'))) answer.focus({ preventScroll: quiet });
    });
    const screen = (cells, row, column) => { if (mine === generation) showScreen(cells, row, column); };
    const resident = residentBox.checked;
    runProgram({ program: resident ? 'kormix-install-sim' : 'kormix-install', resident, args: operand(),
      files: driverFiles(), page: true, input, screen }).then(async (result) => {
      if (mine !== generation) return;
      announceNew();
      $('#question').textContent = '';
      const bytes = result.written.get(original.name);
      const failed = result.status === 0 ? await keepResult(bytes) : null;
      if (mine !== generation) return;
      if (bytes && result.status === 0 && !failed) {
        offerDownload();
        await fillSettings();
      }
      if (result.err) announcer.textContent = result.err;
      // A run that stopped before it showed anything (an image whose table or chain is refused)
      // leaves no empty screen: #file-problem says why.
      if (result.status !== 0 && !rowsNow.some(Boolean)) $('.dialogue').hidden = true;
      body.dataset.exit = String(result.status);
      const done = $('#dialogue-done');
      if (result.status === 0) {
        done.querySelector('span').textContent = failed ? 'The dialogue has ended, but ' + failed
          : changedDriver() ? 'The dialogue has ended, and the ' + (original.image ? 'image' : 'driver') + ' differs from the file as loaded' + (inPlace() ? ': it is written in place.' : '.')
            : 'The dialogue has ended; no setting differs from the file as loaded.';
        done.querySelector('button').hidden = !changedDriver() || inPlace();
        done.hidden = false;
      }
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

  const inPageTools = (e) => e.target.closest && e.target.closest('#settings, .settings-tools');
  document.addEventListener('keydown', (e) => {
    if (body.dataset.waiting !== 'key' || inPageTools(e) || e.ctrlKey || e.metaKey) return;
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
    const modes = {};
    const menu = (key, value) => {
      if (value && typeof value === 'object') {
        shownAs[key] = value.width + ' x ' + value.height + ' by ' + value.colors + ' colors';
        modes[key] = value;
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
    return { settings, notes, shownAs, colors, modes, kind: facts.kind };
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
  async function tourOf(bytes) {
    const yes = encode('Y\n');
    const keep = encode('\n');
    const input = async (capacity, waiting, lastWritten) => (/\? $/.test(lastWritten) ? yes : keep);
    return runProgram({ args: ['--dry-run', ...operand()], files: driverFiles(bytes), input });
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

  // The rows a menu takes beyond those its question lists ("menu row 1 to 7"), each named by
  // what the program makes of it: the mode a run choosing it leaves in the driver. The modes are
  // the program's own tables, so each row is asked once per page load.
  const takenRows = {};
  async function rowsBeyondList(key, listed, ranges) {
    const most = Number((/menu row 1 to (\d+)/.exec(ranges[key] || '') || [])[1] || 0);
    const rows = [];
    for (let row = listed.length + 1; row <= most; row++) {
      const known = takenRows[key + row];
      if (known) { rows.push(known); continue; }
      const tried = await tryOn(current, ['--set', key + '=' + row]);
      if (!tried.bytes) break;
      const { shown } = await shownOf(tried.bytes);
      if (!shown || !shown.shownAs[key]) break;
      takenRows[key + row] = { row: String(row), label: shown.shownAs[key] + ' (taken, though not listed)' };
      rows.push(takenRows[key + row]);
    }
    return rows;
  }

  const form = $('#settings');
  const fieldsBox = $('#fields');
  const MENUS = ['resolution', 'autoshade', 'color-model'];
  let held = null;        // the settings of the driver as it is now
  let loaded = null;      // the settings of the file as it was loaded
  let baseline = {};      // each field's value before the form's edits: the driver's, or for the
                          // fields after a menu, the driver's once the form's menu answers are in
  let look = { four: false, colors: null };  // what the swatches need to know of the mode
  let rangeWords = {};    // the program's range warnings, by key

  const idOf = (key) => 'setting-' + key.replace(/\./g, '-');
  const controls = () => [...form.querySelectorAll('[name]')];
  const control = (key) => form.querySelector('[name="' + CSS.escape(key) + '"]');
  const edited = (c) => c.value.trim() !== '' && c.value.trim() !== baseline[c.name];
  const editedControls = () => controls().filter(edited);
  const menuEdits = () => MENUS.map(control).filter((c) => c && held && c.value !== held.settings[c.name]);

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
    if (color) return 'shows as ' + colorName(color);
    return /^\[/.test(value) ? 'held as ' + value.slice(1, -1) + ', not one of the mode\'s colours' : 'no sure colour';
  }
  // A note under a field: what the board makes of its value, where that is not plain.
  function hintFor(key, value) {
    if (key.startsWith('palette.') && /^[0-9a-f]{1,2}$/i.test(value) && parseInt(value, 16) > 63) {
      const low = (parseInt(value, 16) & 63).toString(16).toUpperCase().padStart(2, '0');
      return value.toUpperCase() + 'H: the board takes only its low six bits, so it shows as ' + low + 'H, ' + colorName(registerColor(parseInt(low, 16))) + '.';
    }
    return '';
  }
  function repaint() {
    for (const swatch of form.querySelectorAll('.swatch[data-for]')) {
      const c = control(swatch.dataset.for);
      const value = c.value.trim();
      const color = swatch.dataset.for.startsWith('palette.') ? registerSwatch(value) : shownColor(value);
      paintSwatch(swatch, color, describeColor(value, color));
      const spoken = swatch.closest('.field').querySelector('.spoken');
      if (spoken) spoken.textContent = describeColor(value, color);
    }
    for (const cell of form.querySelectorAll('.drawing-grid button[data-key]')) paintCell(cell);
    for (const c of controls()) {
      const place = c.closest('.field');
      if (!place) continue;
      const hint = place.querySelector('.hint');
      const words = hintFor(c.name, c.value.trim());
      hint.textContent = words;
      hint.hidden = !words;
      place.classList.toggle('edited', edited(c));
      const undo = place.querySelector('.undo');
      if (undo) undo.hidden = !edited(c);
    }
    $('#reset-form').disabled = !editedControls().length;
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
  // colour, the value in the form --set takes, and a button that undoes its edit.
  function field(d) {
    const div = document.createElement('div');
    div.className = 'field';
    div.dataset.key = d.key;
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
      input.placeholder = d.value;
    }
    input.id = id;
    input.name = d.key;
    const label = labelFor(d.key, d.words, d.range, id);
    const undo = Object.assign(document.createElement('button'), { type: 'button', className: 'undo', hidden: true, textContent: '\u21b6' });
    undo.setAttribute('aria-label', 'Undo the edit of ' + d.key);
    undo.title = 'Undo the edit: back to the value the driver holds';
    const mark = Object.assign(document.createElement('span'), { className: 'mark' });
    const hint = Object.assign(document.createElement('span'), { className: 'hint', hidden: true });
    if (d.swatch) {
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.dataset.for = d.key;
      swatch.setAttribute('aria-hidden', 'true');
      const spoken = Object.assign(document.createElement('span'), { className: 'spoken screen-reader', id: id + '-spoken' });
      input.setAttribute('aria-describedby', spoken.id);
      div.append(swatch, label, input, undo, spoken, mark, hint);
    } else {
      div.classList.add('plain');
      div.append(label, input, undo, mark, hint);
    }
    return div;
  }

  // The drawing colours 1 to 255 and the background as a 16 x 16 grid of swatches under their
  // row and column numbers, one tab stop, the arrows moving within it; Enter or a click opens the
  // mode's colours to pick from beside the entry.
  function drawingGrid(entries) {
    const grid = document.createElement('div');
    grid.className = 'drawing-grid';
    grid.setAttribute('role', 'group');
    grid.setAttribute('aria-label', 'The 256 drawing colours, entry 0 the drawing background');
    // The numbers are for the eye: each entry's own name holds its number.
    const number = (text, kind) => {
      const shown = Object.assign(document.createElement('span'), { className: 'number ' + kind, textContent: text });
      shown.setAttribute('aria-hidden', 'true');
      return shown;
    };
    grid.append(number('', 'corner'));
    for (let c = 0; c < 16; c++) grid.append(number(String(c), 'column'));
    const hidden = document.createDocumentFragment();
    entries.forEach((d, i) => {
      if (i % 16 === 0) grid.append(number(String(i), 'row'));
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
    });
    grid.append(hidden);
    grid.addEventListener('keydown', (e) => {
      const cell = e.target.closest('button[data-key]');
      if (!cell) return;
      const cells = [...grid.querySelectorAll('button[data-key]')];
      const next = moveIn(cells, cells.indexOf(cell), e.key, 16);
      if (!next) return;
      e.preventDefault();
      cell.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    });
    grid.addEventListener('click', (e) => {
      const cell = e.target.closest('button[data-key]');
      if (cell) openPicker(cell);
    });
    return grid;
  }
  // The item an arrow key, Home or End moves to in rows of `across`, none for another key.
  function moveIn(items, at, key, across) {
    const to = { ArrowRight: at + 1, ArrowLeft: at - 1, ArrowDown: at + across, ArrowUp: at - across,
      Home: at - (at % across), End: Math.min(items.length - 1, at - (at % across) + across - 1) }[key];
    return to === undefined ? null : items[Math.max(0, Math.min(items.length - 1, to))];
  }
  const storeOf = (cell) => control(cell.dataset.key);
  function paintCell(cell) {
    const value = storeOf(cell).value.trim();
    const color = shownColor(value);
    cell.style.backgroundColor = color || '';
    cell.classList.toggle('swatch', true);
    cell.classList.toggle('none', !color);
    cell.classList.toggle('changed', Boolean(loaded && held && loaded.settings[cell.dataset.key] !== held.settings[cell.dataset.key]));
    cell.classList.toggle('edited', edited(storeOf(cell)));
    cell.dataset.color = color || '';
    cell.textContent = value;
    const n = cell.dataset.key.split('.')[1];
    cell.setAttribute('aria-label', cell.dataset.words + ': ' + value + ', ' + describeColor(value, color) + ' (drawing.' + n + ')');
    cell.title = cell.dataset.words + ': ' + value + (color ? ', ' + colorName(color) : '');
  }

  let picker = null;
  function openPicker(cell) {
    if (picker) picker.remove();
    picker = document.createElement('div');
    picker.cell = cell;
    picker.className = 'picker';
    picker.setAttribute('role', 'group');
    picker.setAttribute('aria-label', 'Colour for ' + cell.dataset.words);
    picker.append(Object.assign(document.createElement('span'), { className: 'picker-words', textContent: cell.dataset.words + ':' }));
    const count = look.four ? 4 : 16;
    const choices = [];
    for (let n = 0; n < count; n++) {
      const choice = document.createElement('button');
      choice.type = 'button';
      choice.textContent = String(n);
      const color = shownColor(String(n));
      choice.style.backgroundColor = color || '';
      choice.dataset.value = String(n);
      choice.tabIndex = -1;
      choice.setAttribute('aria-label', 'colour ' + n + (color ? ', ' + colorName(color) : ''));
      choice.addEventListener('click', () => {
        storeOf(cell).value = String(n);
        storeOf(cell).dispatchEvent(new Event('input', { bubbles: true }));
        closePicker(cell);
      });
      choices.push(choice);
    }
    const row = document.createElement('div');
    row.className = 'choices';
    row.append(...choices);
    picker.append(row);
    picker.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { e.preventDefault(); closePicker(cell); return; }
      const at = choices.indexOf(document.activeElement);
      const next = at >= 0 ? moveIn(choices, at, e.key, 8) : null;
      if (next) { e.preventDefault(); next.focus(); }
      if (e.key === 'Tab') { e.preventDefault(); closePicker(cell); }
    });
    cell.closest('.drawing-grid').append(picker);
    placePicker(cell);
    const chosen = choices.find((b) => b.dataset.value === storeOf(cell).value.trim()) || choices[0];
    chosen.tabIndex = 0;
    picker.scrollIntoView({ block: 'nearest' });  // clear of the sticky bar, by the scroll padding
    chosen.focus({ preventScroll: true });
  }
  // Beside the entry, within the grid's width: under it, or above it where the grid ends first.
  function placePicker(cell) {
    const grid = cell.closest('.drawing-grid');
    picker.style.left = '0px';
    const room = grid.clientWidth - picker.offsetWidth;
    picker.style.left = Math.max(0, Math.min(room, cell.offsetLeft)) + 'px';
    const below = cell.offsetTop + cell.offsetHeight + 2;
    picker.style.top = (below + picker.offsetHeight <= grid.clientHeight ? below : cell.offsetTop - picker.offsetHeight - 2) + 'px';
  }
  window.addEventListener('resize', () => {
    const cell = picker && picker.cell;
    if (cell && cell.isConnected) placePicker(cell);
  });
  function closePicker(cell) {
    if (picker) picker.remove();
    picker = null;
    paintCell(cell);
    cell.focus();
  }

  const GROUP_NAMES = { driver: 'The driver', screen: 'Screen colours', palette: 'Palette colours', drawing: 'The 256 colour settings' };

  // The fields the driver's run asks, in its order, with what each needs.
  function describeFields(shown, tour, ranges, extraRows) {
    const four = shown.colors === 4;
    const out = [];
    for (const [key, value] of Object.entries(shown.settings)) {
      if (!tour.asked.has(key)) continue;  // a key the run does not ask is no field
      const d = { key, value, words: tour.labels[key] || key, range: rangeFor(key, ranges, four), group: key.includes('.') ? key.split('.')[0] : 'driver' };
      d.hex = key === 'vector' || key.startsWith('palette.');
      d.swatch = key.startsWith('palette.') || key.startsWith('screen.') || key === 'drawing.background';
      if (key in tour.rows) {
        let rows = tour.rows[key].map((r) => (key === 'color-model'
          ? { value: r.label.replace(/\D+/g, ''), label: r.label }
          : { value: r.row, label: r.row + '. ' + r.label }));
        rows = rows.concat((extraRows[key] || []).map((r) => ({ value: r.row, label: r.row + '. ' + r.label })));
        const now = rows.find((r) => r.value === value);
        if (!now) rows.unshift({ value, label: 'as now: ' + (shown.shownAs[key] || (value === '' ? 'none' : value)) });
        d.rows = rows;
        d.range = '';
      }
      out.push(d);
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
      const words = Object.assign(document.createElement('p'), { className: 'note', textContent: 'Pick a colour for an entry: Enter or a click opens the colours, the arrows move between entries. Entry 0 is the drawing background; each row starts at the number on its left.' });
      groups.get('drawing').append(words, drawingGrid(drawing));
    }
    const said = notes.map((note) => Object.assign(document.createElement('p'), { className: 'note', textContent: note }));
    fieldsBox.replaceChildren(...said, ...groups.values());
    $('#apply').disabled = false;
  }

  // Fills the form from the driver as it is now. A field changed in the form and not applied
  // keeps what was typed, so does one typed while a run went (`sent` holds what that run was
  // given); the focus stays where it was.
  let filling = Promise.resolve();
  // A module that did not start is said in #module-state; the form then says so too.
  function fillSettings(sent = null) {
    filling = filling.then(() => refill(sent), () => refill(sent));
    return filling.catch(() => {
      clearForm('The settings cannot be read while the installer is not started.');
    });
  }
  async function refill(sent) {
    const mine = fileNumber;
    const bytes = current;
    const read = await shownOf(bytes);
    if (mine !== fileNumber) return;
    if (read.refused) {
      showFileVerdict(sayVerdict(read.refused));
      clearForm('No settings to show: ' + verdict);
      $('#copy-settings').disabled = true;
      $('#settings-file').disabled = true;
      form.dataset.fills = String(Number(form.dataset.fills || 0) + 1);
      return;
    }
    // What is typed while the runs go stays too.
    const keep = () => {
      const kept = {};
      for (const c of controls()) if (edited(c) && !(sent && sent[c.name] === c.value)) kept[c.name] = c.value;
      return kept;
    };
    held = read.shown;
    // The settings as loaded: inside an image whose other driver was changed, the file as it came.
    if (!loaded) loaded = bytes === original.head ? held : (await shownOf(original.head)).shown || held;
    if (mine !== fileNumber) return;
    await render(held, bytes, keep, mine);
    if (mine !== fileNumber) return;
    $('#copy-settings').disabled = false;
    $('#settings-file').disabled = false;
    form.dataset.fills = String(Number(form.dataset.fills || 0) + 1);
    await showDifference(mine);
    // Menu answers kept from before show the fields they open.
    if (menuEdits().length) await followMenus();
  }

  // Builds or updates the form for `shown`, the settings of `bytes`, keeping the values `keep()`
  // gives, asked once the form is about to take the new ones.
  async function render(shown, bytes, keep, mine) {
    const ranges = await rangesOf();
    const tourRun = await tourOf(bytes);
    const screenKeys = Object.keys(shown.settings).filter((k) => k.startsWith('screen.'));
    const tour = readTour(tourRun.out, screenKeys);
    const extraRows = {};
    for (const key of ['resolution', 'autoshade']) {
      if (tour.asked.has(key) && held.kind === 'current') extraRows[key] = await rowsBeyondList(key, tour.rows[key], ranges);
    }
    if (mine !== fileNumber) return;
    const described = describeFields(shown, tour, ranges, extraRows);
    look = { four: shown.colors === 4, colors: shown.colors };
    const shape = JSON.stringify(described.map((d) => [d.key, d.words, d.range, d.rows || null]));
    const focused = document.activeElement;
    const focusedName = focused && form.contains(focused) ? focused.name || focused.dataset.key : null;
    if (shape !== form.dataset.shape) {
      buildForm(described, shown.notes);
      form.dataset.shape = shape;
    }
    const kept = keep();  // against the baseline the edits were made on
    baseline = {};
    for (const d of described) {
      const c = control(d.key);
      baseline[d.key] = MENUS.includes(d.key) && d.key in held.settings ? held.settings[d.key] : d.value;
      c.value = d.key in kept ? kept[d.key] : d.value;
      if (c.placeholder !== undefined && c.tagName === 'INPUT') c.placeholder = d.value;
    }
    markChanged();
    repaint();
    if (focusedName && !form.contains(focused)) {
      const again = form.querySelector('[id="' + idOf(focusedName) + '"]');
      if (again) again.focus();
    }
  }

  // The form's menu answers, tried on a copy of the driver: the fields after them become those
  // the dialogue would ask then, with the values it would show (a 16-colour row opens the colour
  // model; a row of another number of colours re-maps the colours).
  let following = Promise.resolve();
  function followMenus() {
    following = following.then(followNow, followNow);
    return following;
  }
  async function followNow() {
    if (!held) return;
    const mine = fileNumber;
    const menus = menuEdits();
    const keep = () => {
      const kept = {};
      for (const c of controls()) if (edited(c) || MENUS.includes(c.name)) kept[c.name] = c.value;
      return kept;
    };
    let shown = held;
    let bytes = current;
    clearRefusals();
    if (menus.length) {
      const tried = await tryOn(current, menus.flatMap((c) => ['--set', c.name + '=' + c.value]));
      if (mine !== fileNumber) return;
      if (!tried.bytes) {
        const found = refusalIn(tried.err);
        if (found) markRefused(found.key, refusalWords(found.key, control(found.key) ? control(found.key).value : '', found.reason));
        return;
      }
      const read = await shownOf(tried.bytes);
      if (!read.shown) return;
      shown = read.shown;
      bytes = tried.bytes;
    }
    await render(shown, bytes, keep, mine);
  }
  form.addEventListener('input', (e) => {
    if (MENUS.includes(e.target.name)) followMenus();
    repaint();
  });
  // An emptied field keeps the value, as the dialogue's empty answer does.
  form.addEventListener('change', (e) => {
    const c = e.target;
    if (c.name && c.tagName === 'INPUT' && c.value.trim() === '' && c.name in baseline) {
      c.value = baseline[c.name];
      repaint();
    }
  });
  form.addEventListener('click', (e) => {
    const undo = e.target.closest('.undo');
    if (!undo) return;
    const c = undo.closest('.field').querySelector('[name]');
    c.value = baseline[c.name];
    c.dispatchEvent(new Event('input', { bubbles: true }));
    c.focus();
  });
  $('#reset-form').addEventListener('click', () => {
    const menus = menuEdits().length;
    for (const c of controls()) if (c.name in baseline) c.value = MENUS.includes(c.name) ? held.settings[c.name] : baseline[c.name];
    clearRefusals();
    if (menus) followMenus();
    repaint();
    $('#busy').textContent = 'The edits are undone: the form shows what the driver holds.';
  });

  function clearForm(words) {
    fieldsBox.replaceChildren(Object.assign(document.createElement('p'), { className: 'empty', textContent: words }));
    baseline = {};
    held = null;
    form.dataset.shape = '';
    $('#apply').disabled = true;
    $('#reset-form').disabled = true;
  }

  // The fields whose value differs from the file as loaded are marked, with what it was.
  function markChanged() {
    for (const place of form.querySelectorAll('.field[data-key]')) {
      const key = place.dataset.key;
      const was = loaded && key in loaded.settings ? loaded.settings[key] : null;
      const changed = Boolean(loaded && held && was !== held.settings[key]);
      place.classList.toggle('changed', changed);
      const mark = place.querySelector('.mark');
      mark.textContent = changed ? 'changed: ' + (was === null ? 'none' : was) + ' when loaded' : '';
    }
  }

  // #changes: what differs from the file as loaded, as the program lists it in a dry run of the
  // driver's settings now against the file as loaded, and a link to each field the program warns
  // about or refused.
  async function showDifference(mine) {
    rangeWords = {};
    if (!changedDriver()) {
      showChanges([], 'No setting differs from ' + driverName() + ' as loaded.');
      offerDownload();
      return;
    }
    const text = await runProgram({ args: ['--show', ...operand()], files: driverFiles() });
    const settingsName = OWN_FOLDER + 'settings.txt';
    const files = new Map([[original.name, original.head.slice()], [settingsName, encode(text.out)]]);
    const dry = await runProgram({ args: ['--dry-run', '--settings', settingsName, ...operand()], files });
    if (mine !== fileNumber) return;
    const lines = [];
    let open = false;
    for (const line of dry.out.split('\n')) {
      if (/would have changed:$/.test(line)) { open = true; continue; }
      if (open && !line.trim()) break;
      if (open) lines.push(line.replace(/^ {4}/, ''));
    }
    for (const m of dry.err.matchAll(/warning: [^\n]*?:\d+: (\S+): stored as (-?\d+), outside the (\w+) (\S+ to [^\s,;]+)/g)) {
      rangeWords[m[1]] = { stored: m[2], noun: m[3], range: m[4] };
    }
    const ready = inPlace() ? 'Written into ' + original.name : 'Ready to download';
    const head = dry.status === 0
      ? (lines.length ? ready + ': ' + plural(lines.length, 'line') + ' of settings differ from ' + driverName() + ' as loaded:'
        : ready + ': the ' + (original.image ? 'image\'s' : 'driver\'s') + ' bytes differ from ' + driverName() + ' as loaded, though no setting does.')
      : ready + ', but the difference from the file as loaded could not be listed: ' + dry.err.replace(/^kormix-install: /gm, '').trim();
    showChanges([], head, lines.join('\n'));
    for (const [key, w] of Object.entries(rangeWords)) markWarned(key, w);
    offerDownload();
  }

  function showChanges(refused, head = '', list = '') {
    const box = $('#changes');
    const parts = [];
    if (head) parts.push(Object.assign(document.createElement('p'), { className: 'changes-head', textContent: head }));
    if (list) parts.push(Object.assign(document.createElement('pre'), { textContent: list }));
    if (refused.length) {
      const items = document.createElement('ul');
      for (const { key, words } of refused) {
        const item = document.createElement('li');
        const link = Object.assign(document.createElement('a'), { href: '#' + idOf(key), textContent: key });
        link.dataset.key = key;
        item.append(link, ': ' + words);
        items.append(item);
      }
      parts.push(items);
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
      const spoken = marked.closest('.field') && marked.closest('.field').querySelector('.spoken');
      if (spoken) marked.setAttribute('aria-describedby', spoken.id);
      else marked.removeAttribute('aria-describedby');
    }
  }
  function noteOn(key, words, kind) {
    const shownControl = document.getElementById(idOf(key));
    if (!shownControl) return;
    const note = document.createElement('span');
    note.className = 'refusal ' + kind;
    note.id = kind + '-' + idOf(key);
    note.textContent = words;
    const old = document.getElementById(note.id);
    if (old) old.remove();
    if (kind === 'refused') shownControl.setAttribute('aria-invalid', 'true');
    shownControl.setAttribute('aria-describedby', note.id);
    const place = shownControl.closest('.field') || shownControl.closest('.drawing-grid');
    if (place.classList.contains('drawing-grid')) place.after(note);
    else place.append(note);
  }
  const markRefused = (key, words) => noteOn(key, words, 'refused');
  function markWarned(key, { stored, noun, range }) {
    const c = control(key);
    const value = c ? c.value.trim() : stored;
    const what = { colours: 'a colour the board shows', counts: 'a count the board takes' }[noun] || 'a value the board takes';
    noteOn(key, value + ' is not ' + what + ' (' + range + '): the driver will hold ' + stored +
      (noun === 'colours' ? ', and what the board shows for it is not sure.' : ', which the board was not made for.') +
      ' Tick "refuse values outside the board\'s range" to have such values refused.', 'warned');
  }
  // The key and reason of the --set the program refused, if that is why it stopped.
  const refusalIn = (text) => {
    const m = /--set ([^:\s]+): (.*?)(?: \(see '[^']*'\))?$/m.exec(text);
    return m ? { key: m[1], reason: m[2] } : null;
  };
  // A refusal in the page's words: what was typed, what the field takes, what a board means.
  function refusalWords(key, value, reason) {
    const four = look.four;
    const shown = value.trim() === '' ? 'an empty value' : '"' + value.trim() + '"';
    const strict = /--strict refused/.exec(reason);
    if (strict) {
      const range = (/outside the \w+ (\S+ to [^\s,;]+)/.exec(reason) || [])[1] || '';
      return shown + ' is outside the board\'s range (' + range + '), and values outside it are refused as asked.';
    }
    let takes;
    if (key === 'vector' || key.startsWith('palette.')) takes = 'one or two hexadecimal digits (0 to 9 and A to F), 00 to FF';
    else if (key === 'prompt-lines') takes = 'a whole number of lines, 0 to 99';
    else if (key.startsWith('screen.') || key.startsWith('drawing.')) takes = 'a colour number, 0 to ' + (four ? '3' : '15');
    else if (key === 'color-model') takes = 'a colour model, 9 or 10, and only in a mode of 16 colours';
    else if (MENUS.includes(key)) takes = 'one of the menu\'s rows';
    else takes = 'what its question takes';
    if (/no colour model|16 colours only|not asked/i.test(reason)) return shown + ' is not taken: ' + reason.replace(/^[^:]*: /, '') + '.';
    return shown + ' is not taken here: type ' + takes + '.';
  }

  let applying = false;
  // Apply: one run with every changed field, as the command line would take them: the menus
  // first, whose answers decide what the later questions mean.
  async function applySettings() {
    if (!original || applying || !held) return;
    const changed = [...menuEdits(), ...controls().filter((c) => !MENUS.includes(c.name) && edited(c))];
    clearRefusals();
    if (!changed.length) { $('#busy').textContent = 'No field was changed.'; return; }
    if (!mayDrop('Applying the form starts the dialogue again on the changed driver, and', ['answers'])) return;
    const sent = Object.fromEntries(changed.map((c) => [c.name, c.value]));
    const strict = $('#strict').checked ? ['--strict'] : [];
    const sets = (list) => [...strict, ...list.flatMap((c) => ['--set', c.name + '=' + c.value.trim()])];
    applying = true;
    form.setAttribute('aria-busy', 'true');
    $('#busy').textContent = 'Applying ' + plural(changed.length, 'field') + '…';
    const mine = fileNumber;
    let said = '';
    try {
      const result = await runProgram({ args: [...sets(changed), ...operand()], files: driverFiles() });
      if (mine !== fileNumber) return;
      const failed = result.status === 0 ? await keepResult(result.written.get(original.name)) : null;
      if (mine !== fileNumber) return;
      if (failed) {
        said = 'Nothing was changed: ' + failed;
        return;
      }
      if (result.status === 0) {
        offerDownload();
        await fillSettings(sent);
        said = !changedDriver() ? 'Applied: nothing differs from the file as loaded now.'
          : 'Applied ' + plural(changed.length, 'field') + (inPlace() ? ': written into ' + original.name + '.' : ': ready to download.');
        startDialogue(true);
        return;
      }
      // Refused: nothing was written. The program names the first field it refuses; the rest are
      // tried together, without it, to name every field that would be refused.
      const refused = [];
      let rest = changed;
      let run = result;
      for (let found = refusalIn(run.err); found && rest.some((c) => c.name === found.key); found = refusalIn(run.err)) {
        refused.push({ key: found.key, words: refusalWords(found.key, sent[found.key], found.reason) });
        rest = rest.filter((c) => c.name !== found.key);
        if (!rest.length) break;
        run = await runProgram({ args: ['--dry-run', ...sets(rest), ...operand()], files: driverFiles() });
        if (mine !== fileNumber) return;
        if (run.status === 0) break;
      }
      for (const { key, words } of refused) markRefused(key, words);
      const count = refused.length;
      said = count ? 'Nothing was changed: ' + plural(count, 'field') + (count > 1 ? ' were' : ' was') + ' not taken.'
        : 'Nothing was changed: ' + result.err.replace(/^kormix-install: /gm, '').trim();
      showChanges(refused, said);
    } catch (e) {
      said = 'Nothing was changed: ' + (e && e.message ? e.message : e);
    } finally {
      applying = false;
      form.removeAttribute('aria-busy');
      $('#busy').textContent = said;
    }
  }
  form.addEventListener('submit', (e) => { e.preventDefault(); applySettings(); });

  // ---- the settings as text, in and out ---------------------------------------------------------

  $('#copy-settings').addEventListener('click', async () => {
    const shown = await runProgram({ args: ['--show', ...operand()], files: driverFiles() });
    let copied = false;
    try {
      await navigator.clipboard.writeText(shown.out);
      copied = true;
    } catch (e) {
      const box = Object.assign(document.createElement('textarea'), { value: shown.out });
      document.body.append(box);
      box.select();
      copied = document.execCommand('copy');
      box.remove();
    }
    $('#busy').textContent = copied ? 'The settings are copied, as kormix-install --show writes them.' : 'The settings could not be copied.';
  });
  // A settings file, as --settings reads it, tried on a copy of the driver: what it would make
  // of the driver goes into the form, to look at and apply.
  $('#settings-file').addEventListener('change', async (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (!file || !held) return;
    const mine = fileNumber;
    const name = OWN_FOLDER + 'given-settings';
    const files = driverFiles(current.slice());
    files.set(name, new Uint8Array(await file.slice(0, 1 << 20).arrayBuffer()));
    const run = await runProgram({ args: ['--settings', name, ...operand()], files });
    if (mine !== fileNumber) return;
    if (run.status !== 0) {
      $('#busy').textContent = file.name + ' was not taken: ' + run.err.replace(/^kormix-install: /gm, '').split(OWN_FOLDER + 'given-settings').join(file.name).trim();
      return;
    }
    const read = await shownOf(run.written.get(original.name) || current);
    if (!read.shown) return;
    for (const key of MENUS) if (control(key) && key in read.shown.settings) control(key).value = read.shown.settings[key];
    await followMenus();
    let count = 0;
    // The fields the file changes; the form's other edits stay as they are.
    for (const [key, value] of Object.entries(read.shown.settings)) {
      const c = control(key);
      if (c && !MENUS.includes(key) && value !== held.settings[key] && c.value !== value) { c.value = value; count++; }
    }
    count += menuEdits().length;
    repaint();
    $('#busy').textContent = file.name + ' is in the form: ' + plural(count, 'field') + ' to apply.';
  });

  // ---- the start ------------------------------------------------------------------------------

  $('#retry').addEventListener('click', async () => {
    moduleState.hidden = true;
    delete body.dataset.exit;
    try {
      await compiledModule();
      await sayVersion();
      if (retryWork) retryWork();
    } catch (e) {
      showModuleFailure(e);
    }
  });
  async function sayVersion() {
    const said = await runProgram({ args: ['--version'] });
    $('#version').textContent = said.out.split('\n')[0].trim();
    sayOffline();
  }
  sayVersion().catch(() => {});
  const keepNarrow = new ResizeObserver(() => {
    followWidth();
    document.documentElement.style.setProperty('--bar', $('.form-actions').offsetHeight + 'px');
  });
  keepNarrow.observe($('.form-actions'));
  keepNarrow.observe(screenBox);

  window.kormixPage = { runProgram, settingsFromJson };
})();
