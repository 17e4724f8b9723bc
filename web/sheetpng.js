// PNG files of palette images, written field by field: the page's sheet
// download (4 bits a pixel, the sixteen colours) and, at build time, the
// site's icons (8 bits, the sixteen colours and a transparent one). The
// caller brings the zlib compression: CompressionStream in a browser, node's
// zlib at build time.
'use strict';

var SheetPNG = (() => {
  const signature = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
  const palettecolourtype = 3;
  const nofilter = 0;

  // The CRC-32 of PNG's chunks (ISO 3309), a table per byte.
  const crctable = Array.from({length: 256}, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++)
      c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const byte of bytes)
      c = crctable[(c ^ byte) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  function bigendian32(value) {
    return [(value >>> 24) & 0xFF, (value >>> 16) & 0xFF, (value >>> 8) & 0xFF, value & 0xFF];
  }

  // Length, type, data, CRC of type and data.
  function chunk(type, data) {
    const typed = [...type].map((ch) => ch.charCodeAt(0));
    const body = Uint8Array.from([...typed, ...data]);
    return [...bigendian32(data.length), ...body, ...bigendian32(crc32(body))];
  }

  // Each row: the filter byte, then the indices packed depth bits each, the
  // leftmost pixel in the highest bits.
  function packrows(width, height, indices, depth) {
    const perbyte = 8 / depth;
    const rowbytes = Math.ceil(width / perbyte);
    const raw = new Uint8Array(height * (1 + rowbytes));
    for (let y = 0; y < height; y++) {
      const row = y * (1 + rowbytes);
      raw[row] = nofilter;
      for (let x = 0; x < width; x++) {
        const shift = 8 - depth * (x % perbyte + 1);
        raw[row + 1 + Math.floor(x / perbyte)] |= indices[y * width + x] << shift;
      }
    }
    return raw;
  }

  // A PNG of width x height palette indices; palette holds [r, g, b, a]
  // entries, 16 at most for 4 bits a pixel. deflate(bytes) resolves to the
  // zlib stream of bytes.
  async function encode(width, height, indices, palette, deflate) {
    const depth = palette.length <= 16 ? 4 : 8;
    const header = [...bigendian32(width), ...bigendian32(height), depth, palettecolourtype,
                    0, 0, 0];
    const colours = palette.flatMap(([r, g, b]) => [r, g, b]);
    const alphas = palette.map((entry) => entry[3]);
    const transparency = alphas.some((alpha) => alpha !== 255) ? chunk('tRNS', alphas) : [];
    const data = await deflate(packrows(width, height, indices, depth));
    return Uint8Array.from([...signature, ...chunk('IHDR', header), ...chunk('PLTE', colours),
                            ...transparency, ...chunk('IDAT', Array.from(data)),
                            ...chunk('IEND', [])]);
  }

  return {encode};
})();

if (typeof module === 'object')
  module.exports = SheetPNG;
