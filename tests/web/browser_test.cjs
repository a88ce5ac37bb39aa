// The web page in a real browser against the native headless host: one walk through the demo
// folder (the list, a picture of each display mode, an animation) is run natively as a script
// that takes a picture at each step, and in headless chromium, driven over the DevTools protocol
// with the same keys; each step's canvas must come to equal the native picture, dot for dot, a
// whole-dot screenshot of the page must show it, and every grab of the canvas while the
// animation plays must be one of the frames the native recording holds.
//   node browser_test.cjs NATIVE_RETROVIEW WEB_BUILD WORK_DIR
"use strict";
const childProcess = require("child_process");
const crypto = require("crypto");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { decodePng } = require("./png.cjs");

// Required by the benchmark for its browser, it has no arguments.
const given = require.main === module ? process.argv.slice(2) : [];
if (require.main === module && given.length !== 3) {
  console.error("usage: node browser_test.cjs NATIVE_RETROVIEW WEB_BUILD WORK_DIR");
  process.exit(2);
}
const [nativeProgram, webBuild, work] = given.map(name => path.resolve(name));
const demo = webBuild && path.join(webBuild, "demo");
const stepTimeoutMs = 15000;
// The page's size: the area below the bar takes a 320 x 200 picture at 4 x 5 whole dots.
const viewport = { width: 1280, height: 1100 };

function fail(message) {
  console.error("browser test: " + message);
  process.exit(1);
}

// Where NAME stands in the list of DIR: lower-case names in character-code order, ".." first
// below the root.
function entryIndex(dir, name) {
  const names = fs.readdirSync(path.join(demo, dir)).map(entry => entry.toLowerCase()).sort();
  if (dir !== "") names.unshift("..");
  const at = names.indexOf(name.toLowerCase());
  if (at < 0) fail(`${name} is not in the demo's ${dir || "root"}`);
  return at;
}

// The walk, step by step: the keys pressed, then a picture once the machine has settled. The
// highlight is moved in runs of ten, within the 15 keys the BIOS buffer holds.
function selectSteps(dir, name, label) {
  const steps = [];
  let n = entryIndex(dir, name);
  let keys = ["Home"];
  do {
    const count = Math.min(n, 10);
    steps.push({ keys: keys.concat(Array(count).fill("Down")), shot: `${label}-select-${steps.length}` });
    keys = [];
    n -= count;
  } while (n > 0);
  return steps;
}

const pictures = ["GARDEN.P13", "MOIRE.P6", "WAVES.P14", "CITY.P16", "TITLE.P18", "RINGS.P40", "CITY350.PCX"];
function walkSteps() {
  const steps = [{ keys: [], shot: "list" }];
  steps.push(...selectSteps("", "PICTURES", "pictures"), { keys: ["Enter"], shot: "pictures" });
  for (const picture of pictures) {
    const label = picture.toLowerCase().replace(".", "-");
    steps.push(...selectSteps("PICTURES", picture, label));
    steps.push({ keys: ["Enter"], shot: label, screenshot: picture === "GARDEN.P13" });
    steps.push({ keys: ["Escape"], shot: `${label}-back` });
  }
  steps.push(...selectSteps("PICTURES", "..", "up"), { keys: ["Enter"], shot: "root" });
  steps.push(...selectSteps("", "BOUNCE.FLI", "bounce"));
  steps.push({ keys: ["Enter"], animation: "frames" });
  steps.push({ keys: ["Escape"], shot: "after-animation" });
  return steps;
}

const scriptKey = { Home: "Home", Down: "Down", Enter: "Enter", Escape: "Esc" };
function nativeScript(steps) {
  const lines = [];
  for (const step of steps) {
    for (const key of step.keys) lines.push(`key ${scriptKey[key]}`);
    if (step.animation) {
      lines.push("until-mode 13", `record ${step.animation}`, "wait 6000", "record off");
    } else {
      lines.push("until-idle", `shot ${step.shot}.png`);
    }
  }
  return lines.join("\n") + "\n";
}

function runNative(steps) {
  fs.writeFileSync(path.join(work, "walk.txt"), nativeScript(steps));
  const native = path.join(work, "native");
  fs.mkdirSync(native, { recursive: true });
  const run = childProcess.spawnSync(nativeProgram, ["--host", "headless", "--sound", "off", "--script",
                                                     path.join(work, "walk.txt"), demo],
                                     { cwd: native, env: { ...process.env, TZ: "UTC" }, encoding: "utf8" });
  if (run.status !== 0) fail(`the native run ended with status ${run.status}: ${run.stderr || run.error}`);
  return native;
}

// What the native program's --export writes for FILE of the demo folder, as KIND.
function exportedNatively(native, file, kind) {
  const out = path.join(native, "export." + kind);
  const run = childProcess.spawnSync(nativeProgram, ["--export", out, path.join(demo, file)],
                                     { env: { ...process.env, TZ: "UTC" }, encoding: "utf8" });
  if (run.status !== 0) fail(`the native export of ${file} ended with status ${run.status}: ${run.stderr}`);
  return fs.readFileSync(out);
}

function serve(root) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(root, name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(ok => server.listen(0, "127.0.0.1", () => ok(server)));
}

// The DevTools protocol over the browser's pipe: JSON messages ended by a NUL byte.
class DevTools {
  constructor(browser) {
    this.input = browser.stdio[3];
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffered = "";
    browser.stdio[4].on("data", chunk => {
      buffered += chunk.toString("utf8");
      let end;
      while ((end = buffered.indexOf("\0")) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { ok, failed } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) failed(new Error(JSON.stringify(message.error)));
          else ok(message.result);
        } else if (message.method) {
          for (const listener of this.listeners) listener(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.input.write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((ok, failed) => this.waiting.set(id, { ok, failed }));
  }
}

function launchBrowser(scratch = work) {
  const profile = fs.mkdtempSync(path.join(scratch, "profile-"));
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
                 "--remote-debugging-pipe", "--force-color-profile=srgb", "--force-device-scale-factor=1",
                 `--window-size=${viewport.width},${viewport.height}`, "about:blank"];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");
  const program = process.env.CHROMIUM || "chromium";
  return childProcess.spawn(program, flags, { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"],
                                              env: { ...process.env, TZ: "UTC" } });
}

const sleep = ms => new Promise(ok => setTimeout(ok, ms));

const keyCodes = { Home: 36, Down: 40, Enter: 13, Escape: 27 };
const keyNames = { Home: "Home", Down: "ArrowDown", Enter: "Enter", Escape: "Escape" };

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const steps = walkSteps();
  const native = runNative(steps);
  const reference = name => decodePng(fs.readFileSync(path.join(native, name)));
  const server = await serve(path.resolve(webBuild));
  const browser = launchBrowser();
  const exited = new Promise(ok => browser.on("exit", ok));
  const tools = new DevTools(browser);
  let session;
  const evaluate = async expression => {
    const result = await tools.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true },
                                    session);
    if (result.exceptionDetails) throw new Error(JSON.stringify(result.exceptionDetails));
    return result.result.value;
  };
  const grab = async () => {
    const value = await evaluate(`(() => {
      const canvas = document.querySelector("#area canvas");
      if (!canvas || canvas.width === 0) return null;
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (let i = 0; i < data.length; i += 32768) text += String.fromCharCode.apply(null, data.subarray(i, i + 32768));
      return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
    })()`);
    return value && { width: value.width, height: value.height, rgba: Buffer.from(value.rgba, "base64") };
  };
  const same = (a, b) => a && b && a.width === b.width && a.height === b.height && a.rgba.equals(b.rgba);
  const pressKey = async key => {
    const common = { key: keyNames[key], code: keyNames[key], windowsVirtualKeyCode: keyCodes[key] };
    await tools.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...common }, session);
    await tools.send("Input.dispatchKeyEvent", { type: "keyUp", ...common }, session);
  };
  try {
    const targets = await tools.send("Target.getTargets");
    const page = targets.targetInfos.find(target => target.type === "page");
    ({ sessionId: session } = await tools.send("Target.attachToTarget", { targetId: page.targetId, flatten: true }));
    await tools.send("Emulation.setDeviceMetricsOverride",
                     { width: viewport.width, height: viewport.height, deviceScaleFactor: 1, mobile: false }, session);
    await tools.send("Page.enable", {}, session);
    // What the page writes to its console (the program's standard error among it), shown if a
    // step fails.
    const console_lines = [];
    tools.listeners.push(message => {
      if (message.method === "Runtime.consoleAPICalled") {
        console_lines.push(message.params.args.map(arg => arg.value ?? arg.description).join(" "));
      } else if (message.method === "Runtime.exceptionThrown") {
        console_lines.push(JSON.stringify(message.params.exceptionDetails));
      }
    });
    await tools.send("Runtime.enable", {}, session);
    await tools.send("Page.navigate", { url: `http://127.0.0.1:${server.address().port}/?demo` }, session);

    let failures = 0;
    const downloaded = async name => {
      const bytes = await evaluate(`(() => {
        const file = retroviewPage.downloads.find(d => d.name === ${JSON.stringify(name)});
        if (!file) return null;
        let text = "";
        for (let i = 0; i < file.bytes.length; i += 32768) text += String.fromCharCode.apply(null, file.bytes.subarray(i, i + 32768));
        return btoa(text);
      })()`);
      return bytes && Buffer.from(bytes, "base64");
    };
    const waitForDownload = async (name, want, what) => {
      const started = Date.now();
      let got = null;
      while (!got && Date.now() - started < stepTimeoutMs) {
        got = await downloaded(name);
        if (!got) await sleep(50);
      }
      if (got && got.equals(want)) return 0;
      console.error(`${what}: ${got ? name + " differs from the native program's" : "no " + name + " was offered"}`);
      return 1;
    };
    for (const step of steps) {
      for (const key of step.keys) await pressKey(key);
      if (step.animation) {
        failures += await checkAnimation(step, grab, same, native);
        continue;
      }
      const want = reference(`${step.shot}.png`);
      const started = Date.now();
      let got = null;
      while (Date.now() - started < stepTimeoutMs) {
        got = await grab();
        if (same(got, want)) break;
        await sleep(20);
      }
      if (!same(got, want)) {
        const status = await evaluate(`document.getElementById("status").textContent`);
        console.error(`step ${step.shot}: the canvas (${got ? got.width + "x" + got.height : "none"}) never showed ` +
                      `the native picture (${want.width}x${want.height}); the page says "${status}"`);
        ++failures;
        continue;
      }
      if (step.screenshot) failures += await checkScreenshot(step, want, tools, session, evaluate);
      if (step.shot === "list") {
        // F12 offers the screen as the window's F12 saves it, the same PNG as the native shot.
        await tools.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "F12", code: "F12",
                                                     windowsVirtualKeyCode: 123 }, session);
        await tools.send("Input.dispatchKeyEvent", { type: "keyUp", key: "F12", code: "F12",
                                                     windowsVirtualKeyCode: 123 }, session);
        failures += await waitForDownload("retroview-0001.png", fs.readFileSync(path.join(native, "list.png")), "F12");
        // Export offers what --export writes.
        await evaluate(`document.getElementById("export-file").value = "WELCOME.PCX";
                        document.getElementById("export-kind").value = "png";
                        document.getElementById("export").click(); 0`);
        failures += await waitForDownload("WELCOME.png", exportedNatively(native, "WELCOME.PCX", "png"), "Export");
      }
    }
    failures += await checkOpenedFolder(tools, session, grab, same);
    if (failures > 0) {
      if (console_lines.length > 0) console.error("the page's console:\n" + console_lines.join("\n"));
      fail(`${failures} step(s) differ from the native run`);
    }
    console.log(`browser test: ${steps.length} steps as the native headless host shows them`);
  } finally {
    browser.kill();
    await exited;
    server.close();
  }
}

// A folder given to "Open a folder" is drive C: of a new run: its list as the native program's
// on that folder. (A folder with no folders in it: the page learns no folder's time.)
async function checkOpenedFolder(tools, session, grab, same) {
  const folder = path.join(demo, "ANIM");
  const out = path.join(work, "opened");
  fs.mkdirSync(out, { recursive: true });
  fs.writeFileSync(path.join(work, "opened.txt"), "until-idle\nshot list.png\n");
  const run = childProcess.spawnSync(nativeProgram, ["--host", "headless", "--script", path.join(work, "opened.txt"),
                                                     folder], { cwd: out, env: { ...process.env, TZ: "UTC" } });
  if (run.status !== 124 && run.status !== 0) fail(`the native run on ${folder} ended with status ${run.status}`);
  const want = decodePng(fs.readFileSync(path.join(out, "list.png")));
  const { root } = await tools.send("DOM.getDocument", {}, session);
  const { nodeId } = await tools.send("DOM.querySelector", { nodeId: root.nodeId, selector: "#folder" }, session);
  await tools.send("DOM.setFileInputFiles", { nodeId, files: [folder] }, session);
  const started = Date.now();
  let got = null;
  while (Date.now() - started < stepTimeoutMs) {
    got = await grab();
    if (same(got, want)) return 0;
    await sleep(50);
  }
  console.error("Open a folder: the page never showed the list of the folder opened");
  return 1;
}

// Grabs while the animation plays: after the first that shows one of its frames, every grab must
// be one of them, and the animation must be seen to move.
async function checkAnimation(step, grab, same, native) {
  const dir = path.join(native, step.animation);
  const frames = new Set(fs.readdirSync(dir).filter(name => name.endsWith(".png")).map(name => {
    const picture = decodePng(fs.readFileSync(path.join(dir, name)));
    return crypto.createHash("sha256").update(picture.rgba).digest("hex") + picture.width + "x" + picture.height;
  }));
  const key = picture => crypto.createHash("sha256").update(picture.rgba).digest("hex") + picture.width + "x" + picture.height;
  const started = Date.now();
  const seen = new Set();
  let playing = false, grabs = 0;
  while (Date.now() - started < 3000) {
    const picture = await grab();
    if (!picture) continue;
    const found = frames.has(key(picture));
    if (!playing && !found) continue;
    playing = true;
    ++grabs;
    if (!found) {
      console.error(`animation: grab ${grabs} (${picture.width}x${picture.height}) is none of the ` +
                    `${frames.size} natively recorded frames`);
      return 1;
    }
    seen.add(key(picture));
  }
  if (seen.size < 10) {
    console.error(`animation: only ${seen.size} different frames seen in ${grabs} grabs`);
    return 1;
  }
  return 0;
}

// The page's own pixels where the canvas lies: each dot of the picture a block of whole pixels.
async function checkScreenshot(step, want, tools, session, evaluate) {
  const box = await evaluate(`(() => {
    const r = document.querySelector("#area canvas").getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  })()`);
  const shot = await tools.send("Page.captureScreenshot", { format: "png" }, session);
  const page = decodePng(Buffer.from(shot.data, "base64"));
  const sx = box.width / want.width, sy = box.height / want.height;
  if (!Number.isInteger(sx) || !Number.isInteger(sy)) {
    console.error(`step ${step.shot}: the page shows the picture at ${sx} x ${sy}, not by whole dots`);
    return 1;
  }
  for (let y = 0; y < box.height; ++y) {
    for (let x = 0; x < box.width; ++x) {
      const from = ((Math.floor(y / sy)) * want.width + Math.floor(x / sx)) * 4;
      const to = ((box.y + y) * page.width + box.x + x) * 4;
      for (let c = 0; c < 3; ++c) {
        if (page.rgba[to + c] !== want.rgba[from + c]) {
          console.error(`step ${step.shot}: the screenshot differs at page (${box.x + x}, ${box.y + y})`);
          return 1;
        }
      }
    }
  }
  return 0;
}

if (require.main === module) main().catch(failure => fail(failure.stack || String(failure)));
module.exports = { DevTools, launchBrowser, serve, viewport };
