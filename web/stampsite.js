// Stamps the built site with the build's name, a hash of its files: the page
// asks for its scripts, style sheet and wasm by URLs naming the build
// (name?build=HASH), which the service worker may then answer from its
// cache without asking the network; and sw.js gets the name and the files.
// Usage: node stampsite.js TEMPLATE SITEDIR PAGE FILE...
'use strict';
const {createHash} = require('node:crypto');
const {readFileSync, writeFileSync} = require('node:fs');
const {join} = require('node:path');

const [template, sitedir, pagename, ...files] = process.argv.slice(2);
const stamped = /((?:src|href)="[^"?:]+\.(?:js|css))(?:\?build=[0-9a-f]*)?"/g;
// The program's files, which page.js loads by names carrying its own stamp.
const programfiles = ['spritedit.js', 'spritedit.wasm'];

// The page as written, without a stamp of an earlier build.
const page = readFileSync(join(sitedir, pagename), 'utf8').replace(stamped, '$1"');
const hash = createHash('sha256').update(page);
for (const name of files)
  hash.update('\0').update(name).update('\0').update(readFileSync(join(sitedir, name)));
const build = hash.digest('hex').slice(0, 16);

const stampedpage = page.replace(stamped, `$1?build=${build}"`);
writeFileSync(join(sitedir, pagename), stampedpage);
const buildfiles = [...stampedpage.matchAll(/(?:src|href)="([^"?:]+)\?build=/g)]
                       .map((match) => match[1]);
buildfiles.push(...programfiles);
const quoted = (names) => names.map((name) => `'${name}'`).join(', ');
const worker = readFileSync(template, 'utf8')
                   .replace('@SITEHASH@', build)
                   .replace('@BUILDFILES@', quoted(buildfiles))
                   .replace('@SITEFILES@', quoted(['', pagename, ...files.filter(
                                                       (name) => !buildfiles.includes(name))]));
writeFileSync(join(sitedir, 'sw.js'), worker);
