// PNG sheets on the page, in spritetool's format and by its rules: the
// download is the grid layout as a 4-bit palette PNG of the sixteen colours;
// a loaded PNG is decoded by the browser, with no colour conversion, and the
// program checks it and cuts the objects out as `spritetool import` does.
'use strict';

var PageSheets = (() => {
  const signature = [0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A];
  const colourcount = 16;

  // zlib's stream of bytes, by the browser's own compressor.
  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The PNG sheet of the objects (the bytes of an object file), each pixel a
  // scale x scale square.
  async function png(objects, scale) {
    Module.HEAPU8.set(objects, Module._webobjectsbuffer());
    const pixels = Module._webdrawsheet(scale);
    const width = Module._webdrawnwidth(), height = Module._webdrawnheight();
    const indices = Module.HEAPU8.slice(pixels, pixels + width * height);
    const colours = new Uint32Array(Module.HEAPU8.buffer, Module._websheetcolours(), colourcount);
    const palette = Array.from(colours, (rgb) => [rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF,
                                                  255]);
    return new Blob([await SheetPNG.encode(width, height, indices, palette, deflate)],
                    {type: 'image/png'});
  }

  // Whether a file's first bytes are PNG's signature.
  async function ispng(file) {
    const head = new Uint8Array(await file.slice(0, signature.length).arrayBuffer());
    return signature.every((byte, i) => head[i] === byte);
  }

  // {objects} cut from a PNG sheet file, or {why} it is refused.
  async function objectsofpng(file) {
    let image;
    try {
      image = await createImageBitmap(file, {premultiplyAlpha: 'none',
                                             colorSpaceConversion: 'none'});
    } catch {
      return {why: 'not a PNG file this browser can decode'};
    }
    const sizewhy = Module._webchecksheetsize(image.width, image.height);
    if (sizewhy)
      return {why: Module.UTF8ToString(sizewhy)};
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, image.width, image.height).data;
    Module.HEAPU8.set(rgba, Module._webimagebuffer());
    const why = Module._webimportsheet();
    if (why)
      return {why: Module.UTF8ToString(why)};
    const at = Module._webimportedobjects();
    return {objects: Module.HEAPU8.slice(at, at + Module._webobjectfilesize())};
  }

  return {png, ispng, objectsofpng};
})();
