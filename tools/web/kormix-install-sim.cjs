#!/usr/bin/env node
'use strict';
// kormix-install-sim on the WebAssembly module, as a console program.
require('./node-console.cjs').main('kormix-install-sim');
