'use strict';
// The Chromium the browser tests and the benchmark drive: KORMIX_CHROMIUM when set, else Debian's
// binary itself (its /usr/bin wrapper prints a shell warning), else the first of the usual names
// on the path.
const fs = require('fs');
const path = require('path');

function findChromium() {
  if (process.env.KORMIX_CHROMIUM) {
    return process.env.KORMIX_CHROMIUM;
  }
  const candidates = ['/usr/lib/chromium/chromium'];
  for (const folder of (process.env.PATH || '').split(path.delimiter).filter(Boolean)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'chrome']) {
      candidates.push(path.join(folder, name));
    }
  }
  const found = candidates.find((file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  });
  if (!found) {
    throw new Error('no Chromium found: install it (Debian: chromium) or set KORMIX_CHROMIUM');
  }
  return found;
}

module.exports = { findChromium };
