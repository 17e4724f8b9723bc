// Writes the site's service worker: sw.js with the site's files and a hash
// of their contents as the build's name.
// Usage: node stampsite.js TEMPLATE SITEDIR FILE...
'use strict';
const {createHash} = require('node:crypto');
const {readFileSync, writeFileSync} = require('node:fs');
const {join} = require('node:path');

const [template, sitedir, ...files] = process.argv.slice(2);
const hash = createHash('sha256');
for (const name of files)
  hash.update(name).update('\0').update(readFileSync(join(sitedir, name)));
const worker = readFileSync(template, 'utf8')
                   .replace('@SITEHASH@', hash.digest('hex').slice(0, 16))
                   .replace('@SITEFILES@', ['', ...files].map((name) => `'${name}'`).join(', '));
writeFileSync(join(sitedir, 'sw.js'), worker);
