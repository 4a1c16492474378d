// Thumbnails, a screenshot, a GIF size estimate and a GIF export of the open take.
import { outcome } from './check_bridge.js';

// What a data URL holds: its prefix, and the width and height of its PNG header.
function picture(url) {
  const prefix = 'data:image/png;base64,';
  if (typeof url !== 'string' || !url.startsWith(prefix)) return { bad: String(url).slice(0, 40) };
  const bytes = atob(url.slice(prefix.length, prefix.length + 44));
  const u32 = (at) => ((bytes.charCodeAt(at) << 24) | (bytes.charCodeAt(at + 1) << 16) |
                       (bytes.charCodeAt(at + 2) << 8) | bytes.charCodeAt(at + 3)) >>> 0;
  return { png: bytes.slice(1, 4) === 'PNG', width: u32(16), height: u32(20) };
}

// The alpha of the picture's middle pixel, read back from a canvas.
async function middle_alpha(url) {
  const img = new Image();
  img.src = url;
  await img.decode();
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const g = canvas.getContext('2d');
  g.drawImage(img, 0, 0);
  return g.getImageData(img.naturalWidth >> 1, img.naturalHeight >> 1, 1, 1).data[3];
}

export async function run(bridge, dir, step) {
  const thumbs = await outcome(bridge.invoke('thumbnails', { count: 4, width: 64 }));
  for (const url of thumbs.ok || []) {
    const img = document.createElement('img');
    img.src = url;
    document.getElementById('thumbs').appendChild(img);
  }
  step('thumbnails', thumbs.ok ? { ok: thumbs.ok.map(picture) } : thumbs);

  const shot = await outcome(bridge.invoke('screenshot'));
  if (shot.ok) document.getElementById('shot').src = shot.ok;
  step('screenshot', shot.ok ? { ok: picture(shot.ok), alpha: await middle_alpha(shot.ok) } : shot);

  step('estimate_gif', await outcome(bridge.invoke('estimate_gif', { fps: 10, width: 160, quality: 80 })));

  const progress = [];
  await bridge.listen('export-progress', (e) => progress.push([e.payload.done, e.payload.total]));
  const path = dir + '/take.gif';
  step('export_gif', await outcome(bridge.invoke('export_gif', { path, fps: 10, width: 160, quality: 80 })));
  step('progress', { count: progress.length, last: progress[progress.length - 1] || null });
}
