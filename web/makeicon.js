// Turns iconart's bytes into a PNG icon: node makeicon.js SIZE ART OUT.png
'use strict';
const {readFileSync, writeFileSync} = require('node:fs');
const {deflateSync} = require('node:zlib');
const SheetPNG = require('./sheetpng.js');

const transparent = 255;
const colourcount = 16;

async function main([sizetext, artpath, outpath]) {
  const size = Number(sizetext);
  const art = readFileSync(artpath);
  if (art.length !== size * size + colourcount * 3)
    throw new Error(`${artpath}: ${art.length} bytes, expected ${size * size + colourcount * 3}`);
  const palette = [];
  for (let colour = 0; colour < colourcount; colour++)
    palette.push([...art.subarray(size * size + colour * 3, size * size + colour * 3 + 3), 255]);
  palette.push([0, 0, 0, 0]);
  const indices = Array.from(art.subarray(0, size * size),
                             (index) => index === transparent ? colourcount : index);
  writeFileSync(outpath, await SheetPNG.encode(size, size, indices, palette, deflateSync));
}

main(process.argv.slice(2)).catch((error) => {
  console.error(`makeicon: ${error.message}`);
  process.exit(1);
});
