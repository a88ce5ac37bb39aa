#include "host/web/web_page.h"

#include <emscripten.h>

namespace host {

namespace {

// clang-format off
EM_JS(double, rv_now_ms, (), { return performance.now(); });

// A zero wait goes through a message, not a timer: the browser holds nested timers back to
// 4 ms each, which would cost an animation its frames.
EM_ASYNC_JS(int, rv_wait, (double ms), {
  const rv = Module.rv;
  rv.waits = (rv.waits || 0) + 1;
  rv.lastWait = ms;
  if (rv.queue.length > 0) return 1;
  return await new Promise(resolve => {
    let timer = 0;
    const done = (woken) => {
      rv.wake = null;
      if (timer) clearTimeout(timer);
      resolve(woken);
    };
    rv.wake = () => done(1);
    if (ms <= 0) {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(0);
      channel.port2.postMessage(0);
    } else {
      timer = setTimeout(() => done(0), ms);
    }
  });
});

EM_JS(int, rv_take_event, (int* fields, char* key, int key_size), {
  const event = Module.rv.queue.shift();
  if (!event) return 0;
  HEAP32[fields >> 2] = event.kind;
  HEAP32[(fields >> 2) + 1] = event.x | 0;
  HEAP32[(fields >> 2) + 2] = event.y | 0;
  HEAP32[(fields >> 2) + 3] = event.button | 0;
  HEAP32[(fields >> 2) + 4] = event.wheel | 0;
  HEAP32[(fields >> 2) + 5] = (event.shift ? 1 : 0) | (event.ctrl ? 2 : 0) | (event.alt ? 4 : 0);
  stringToUTF8(event.key || "", key, key_size);
  return 1;
});

// The area's size is read again only after the page said it may have changed (rv.resized): a
// read after the canvas's style was set makes the browser lay the page out there and then.
EM_JS(void, rv_area_size, (int* size), {
  const rv = Module.rv;
  if (!rv.areaSize || rv.resized) {
    const ratio = window.devicePixelRatio || 1;
    rv.areaSize = [Math.round(rv.area.clientWidth * ratio), Math.round(rv.area.clientHeight * ratio)];
    rv.resized = false;
  }
  HEAP32[size >> 2] = rv.areaSize[0];
  HEAP32[(size >> 2) + 1] = rv.areaSize[1];
});

// The picture goes into the canvas on the mode's own grid. Scaled by whole dots it is shown as
// it is; otherwise, as in the window, a second canvas holds it enlarged by whole factors without
// smoothing, and only that enlargement's small last step to the placement is smoothed, so dots
// stay crisp and rows even.
EM_JS(void, rv_present, (const uint8_t* rgba, int width, int height, int x, int y, int shown_width,
                         int shown_height, int whole, int prescale_x, int prescale_y), {
  const rv = Module.rv;
  const canvas = rv.canvas;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    rv.context = null;
  }
  // Desynchronised: the browser shows what is put into the canvas without repainting the page
  // around it, a third less of its time at 70 frames a second.
  if (!rv.context) rv.context = canvas.getContext("2d", {alpha: false, desynchronized: true});
  const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  rv.context.putImageData(new ImageData(pixels, width, height), 0, 0);
  let shown = canvas;
  if (!whole) {
    if (!rv.sharp) {
      rv.sharp = document.createElement("canvas");
      rv.sharp.style.imageRendering = "auto";
      rv.area.appendChild(rv.sharp);
    }
    const sharp = rv.sharp;
    if (sharp.width !== width * prescale_x || sharp.height !== height * prescale_y) {
      sharp.width = width * prescale_x;
      sharp.height = height * prescale_y;
      rv.sharpContext = null;
    }
    if (!rv.sharpContext) {
      rv.sharpContext = sharp.getContext("2d", {alpha: false, desynchronized: true});
      rv.sharpContext.imageSmoothingEnabled = false;
    }
    rv.sharpContext.drawImage(canvas, 0, 0, sharp.width, sharp.height);
    shown = sharp;
  }
  // The style only when the placement changes: each change costs the page a new layout.
  const place = [x, y, shown_width, shown_height, whole].join(" ");
  if (place !== rv.placed) {
    rv.placed = place;
    const ratio = window.devicePixelRatio || 1;
    const style = shown.style;
    style.left = (x / ratio) + "px";
    style.top = (y / ratio) + "px";
    style.width = (shown_width / ratio) + "px";
    style.height = (shown_height / ratio) + "px";
    style.display = "";
    const hidden = whole ? rv.sharp : canvas;
    if (hidden) hidden.style.display = "none";
  }
  rv.frames = (rv.frames || 0) + 1;
  if (rv.frames === 1) rv.firstFrameAt = performance.now();
  if (rv.onFrame) rv.onFrame(rv.frames);
});

EM_JS(int, rv_stop_asked, (), { return Module.rv.stop ? 1 : 0; });

EM_JS(int, rv_audio_on, (), {
  const audio = Module.rv.audio;
  return audio && audio.state === "running" ? 1 : 0;
});

EM_JS(void, rv_tone, (uint32_t hz), {
  const rv = Module.rv;
  const audio = rv.audio;
  if (!audio) return;
  if (!rv.tone) {
    rv.tone = audio.createOscillator();
    rv.tone.type = "square";
    rv.toneGain = audio.createGain();
    rv.toneGain.gain.value = 0;
    rv.tone.connect(rv.toneGain).connect(audio.destination);
    rv.tone.start();
  }
  if (hz > 0) rv.tone.frequency.setValueAtTime(hz, audio.currentTime);
  rv.toneGain.gain.setValueAtTime(hz > 0 ? 0.1 : 0, audio.currentTime);
});

// Samples are played at the audio clock's moment for their page time, a little late so that
// what comes in between yields is not cut.
EM_JS(void, rv_samples, (double start_ms, double rate, const uint8_t* data, int count), {
  const rv = Module.rv;
  const audio = rv.audio;
  if (!audio || count <= 0) return;
  const buffer = audio.createBuffer(1, count, Math.max(3000, Math.min(384000, rate)));
  const channel = buffer.getChannelData(0);
  for (let i = 0; i < count; ++i) channel[i] = (HEAPU8[data + i] - 128) / 128;
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  const latency = 0.05;
  const when = audio.currentTime + latency + (start_ms - performance.now()) / 1000;
  source.start(Math.max(audio.currentTime, when));
  rv.sources = (rv.sources || []).filter(s => s.end > audio.currentTime);
  rv.sources.push({node: source, start: when, end: when + count / rate});
});

EM_JS(void, rv_sound_cut, (double at_ms), {
  const rv = Module.rv;
  const audio = rv.audio;
  if (!audio || !rv.sources) return;
  const at = audio.currentTime + 0.05 + (at_ms - performance.now()) / 1000;
  for (const s of rv.sources) {
    if (s.end > at) s.node.stop(Math.max(audio.currentTime, at, s.start));
  }
});

EM_JS(void, rv_download, (const char* name, const uint8_t* bytes, int size), {
  const copy = HEAPU8.slice(bytes, bytes + size);
  if (Module.rv.onDownload) Module.rv.onDownload(UTF8ToString(name), copy);
});

EM_JS(void, rv_status, (const char* text), {
  if (Module.rv.onStatus) Module.rv.onStatus(UTF8ToString(text));
});
// clang-format on

double NsToMs(int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int64_t PageNowNs() { return static_cast<int64_t>(rv_now_ms() * 1e6); }

bool PageWait(double ms) { return rv_wait(ms) != 0; }

bool PageTakeEvent(PageEvent& event) {
  int fields[6] = {};
  char key[32] = {};
  if (rv_take_event(fields, key, sizeof key) == 0) return false;
  event.kind = static_cast<PageEventKind>(fields[0]);
  event.x = fields[1];
  event.y = fields[2];
  event.button = fields[3];
  event.wheel = fields[4];
  event.shift = (fields[5] & 1) != 0;
  event.ctrl = (fields[5] & 2) != 0;
  event.alt = (fields[5] & 4) != 0;
  event.key = key;
  return true;
}

void PageAreaSize(int& width, int& height) {
  int size[2] = {};
  rv_area_size(size);
  width = size[0];
  height = size[1];
}

void PagePresent(std::span<const uint8_t> rgba, int width, int height, const Placement& placement) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return;
  rv_present(rgba.data(), width, height, placement.x, placement.y, placement.width, placement.height,
             placement.whole_pixels ? 1 : 0, placement.prescale_x, placement.prescale_y);
}

bool PageStopAsked() { return rv_stop_asked() != 0; }

bool PageAudioOn() { return rv_audio_on() != 0; }

void PageTone(uint32_t hz) { rv_tone(hz); }

void PageSamples(int64_t start_ns, int64_t period_ns, std::span<const uint8_t> samples) {
  if (period_ns <= 0 || samples.empty()) return;
  rv_samples(NsToMs(start_ns), 1e9 / static_cast<double>(period_ns), samples.data(), static_cast<int>(samples.size()));
}

void PageSoundCut(int64_t at_ns) { rv_sound_cut(NsToMs(at_ns)); }

void PageDownload(std::string_view name, std::span<const uint8_t> bytes) {
  const std::string text(name);
  rv_download(text.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void PageStatus(std::string_view text) {
  const std::string line(text);
  rv_status(line.c_str());
}

}  // namespace host
