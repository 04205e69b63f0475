// Small generated inputs shared by the stress run, the presets report and the kill test.

// A light background around a disc of rings and sectors in k colours, `side` pixels wide and
// three quarters of that high (a square picture at 1280 pixels would pass the script's request
// size limit), as a Maker request's image.
export function ringedPicture(side, k) {
  const colours = [[230, 57, 70], [29, 53, 87], [42, 157, 143], [233, 196, 106], [244, 162, 97], [38, 70, 83], [131, 56, 236], [255, 190, 11]];
  const width = side;
  const height = Math.round(side * 0.75);
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y += 1)
    for (let x = 0; x < width; x += 1) {
      const dx = x - width / 2;
      const dy = y - height / 2;
      const r = Math.hypot(dx, dy) / height;
      let col = [238, 238, 238];
      if (r < 0.45) {
        const ring = Math.floor(r / 0.09);
        const sector = Math.floor(((Math.atan2(dy, dx) + Math.PI) / (2 * Math.PI)) * 5);
        col = colours[(ring === 0 ? 0 : 1 + ((ring + sector) % Math.max(k - 2, 1))) % colours.length];
      }
      rgba.set([...col, 255], 4 * (y * width + x));
    }
  return { width, height, rgba: rgba.toString('base64') };
}

// mulberry32: small, seedable, and the same numbers on every machine.
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
