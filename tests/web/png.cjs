// PNG files read into RGBA dots, for comparing pictures: 8-bit grey, RGB, RGBA and palette
// pictures of 1 to 8 bits, not interlaced (what the program and the browser write).
"use strict";
const zlib = require("zlib");

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// { width, height, rgba } of a PNG file's bytes; throws on what it does not read.
function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG file");
  let at = 8, header = null, palette = null, alpha = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                 interlace: body[12] };
    } else if (type === "PLTE") {
      palette = body;
    } else if (type === "tRNS") {
      alpha = body;
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header || header.interlace !== 0) throw new Error("an interlaced or headless PNG");
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header.colour];
  const bitsPerDot = channels * header.depth;
  const stride = Math.ceil((header.width * bitsPerDot) / 8);
  const step = Math.max(1, bitsPerDot / 8);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const up = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= step ? out[x - step] : 0, b = up[x], c = x >= step ? up[x - step] : 0;
      const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      out[x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgba = Buffer.alloc(header.width * header.height * 4);
  for (let y = 0; y < header.height; ++y) {
    for (let x = 0; x < header.width; ++x) {
      const dot = (y * header.width + x) * 4;
      const row = y * stride;
      if (header.colour === 3 || (header.colour === 0 && header.depth < 8)) {
        const bit = x * header.depth;
        const value = (rows[row + (bit >> 3)] >> (8 - header.depth - (bit & 7))) & ((1 << header.depth) - 1);
        if (header.colour === 3) {
          rgba[dot] = palette[value * 3];
          rgba[dot + 1] = palette[value * 3 + 1];
          rgba[dot + 2] = palette[value * 3 + 2];
          rgba[dot + 3] = alpha && value < alpha.length ? alpha[value] : 255;
        } else {
          const grey = (value * 255) / ((1 << header.depth) - 1);
          rgba.fill(grey, dot, dot + 3);
          rgba[dot + 3] = 255;
        }
        continue;
      }
      const from = row + x * channels;
      if (channels <= 2) {
        rgba.fill(rows[from], dot, dot + 3);
        rgba[dot + 3] = channels === 2 ? rows[from + 1] : 255;
      } else {
        rgba[dot] = rows[from];
        rgba[dot + 1] = rows[from + 1];
        rgba[dot + 2] = rows[from + 2];
        rgba[dot + 3] = channels === 4 ? rows[from + 3] : 255;
      }
    }
  }
  return { width: header.width, height: header.height, rgba };
}

module.exports = { decodePng };
