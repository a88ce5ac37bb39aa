// The web page's goals, measured in headless chromium (node bench/web_page_bench.cjs BUILD_WEB,
// after make web): the time from the page's start to the file list shown, the frames a second
// the canvas gets while an animation plays as fast as the retrace allows (70), the processor
// time of the browser's renderer and GPU processes meanwhile, and the module's size gzipped.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { DevTools, launchBrowser, serve, viewport } = require("../tests/web/browser_test.cjs");

const webBuild = path.resolve(process.argv[2] || "build-web");
const sleep = ms => new Promise(ok => setTimeout(ok, ms));
const ticksPerSecond = 100;  // the kernel's USER_HZ, which /proc counts processor time in

// The processor time (s) of the browser's processes of the given kinds, from /proc.
function processorSeconds(browserPid, kinds) {
  let total = 0;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ");
      const kind = (command.match(/--type=([a-z-]+)/) || [])[1];
      if (!kinds.includes(kind) || !command.includes(`--user-data-dir=`)) continue;
      if (Number(stat[1]) !== browserPid && Number(stat[1]) !== 1 && !command.includes("chromium")) continue;
      total += (Number(stat[11]) + Number(stat[12])) / ticksPerSecond;
    } catch {
      // A process that has just ended.
    }
  }
  return total;
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "retroview-web-bench-"));
  const server = await serve(webBuild);
  const browser = launchBrowser(scratch);
  const tools = new DevTools(browser);
  const targets = await tools.send("Target.getTargets");
  const page = targets.targetInfos.find(target => target.type === "page");
  const { sessionId } = await tools.send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const evaluate = async expression =>
    (await tools.send("Runtime.evaluate", { expression, returnByValue: true }, sessionId)).result.value;
  await tools.send("Emulation.setDeviceMetricsOverride",
                   { width: viewport.width, height: viewport.height, deviceScaleFactor: 1, mobile: false }, sessionId);
  const url = `http://127.0.0.1:${server.address().port}/?demo`;
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    await tools.send("Page.navigate", { url }, sessionId);
    let first = null;
    for (let waited = 0; first === null && waited < 5000; waited += 10) {
      await sleep(10);
      first = await evaluate("window.retroviewPage && retroviewPage.run && retroviewPage.run.rv.firstFrameAt || null");
    }
    loads.push(first);
  }
  loads.sort((a, b) => a - b);
  console.log(`page load to the first list: ${loads[2].toFixed(1)} ms (median of 5; goal under 150 ms)`);

  // TURBO.FLI, in ANIM, plays at the retrace's 70 frames a second.
  const key = async (name, code) => {
    for (const type of ["rawKeyDown", "keyUp"]) {
      await tools.send("Input.dispatchKeyEvent", { type, key: name, code: name, windowsVirtualKeyCode: code }, sessionId);
    }
  };
  await key("Home", 36);
  await key("ArrowDown", 40);
  await key("Enter", 13);
  await sleep(500);
  for (let i = 0; i < 5; ++i) await key("ArrowDown", 40);
  await key("Enter", 13);
  await sleep(1500);
  const from = { frames: await evaluate("retroviewPage.run.rv.frames"), at: Date.now(),
                 cpu: processorSeconds(browser.pid, ["renderer", "gpu-process"]) };
  await sleep(5000);
  const to = { frames: await evaluate("retroviewPage.run.rv.frames"), at: Date.now(),
               cpu: processorSeconds(browser.pid, ["renderer", "gpu-process"]) };
  const seconds = (to.at - from.at) / 1000;
  console.log(`TURBO.FLI: ${((to.frames - from.frames) / seconds).toFixed(2)} frames a second delivered ` +
              `(goal at least 69.5), renderer and GPU ${(100 * (to.cpu - from.cpu) / seconds).toFixed(1)}% of a core ` +
              `(goal under 15%)`);
  const gzipped = ["retroview.wasm", "retroview.js"].map(name =>
    zlib.gzipSync(fs.readFileSync(path.join(webBuild, name)), { level: 9 }).length);
  console.log(`module: ${((gzipped[0] + gzipped[1]) / 1024).toFixed(1)} KiB gzipped (wasm ${gzipped[0]}, js ${gzipped[1]} ` +
              `bytes; goal under 300 KB)`);
  browser.kill();
  server.close();
  await new Promise(ok => browser.on("exit", ok));
  fs.rmSync(scratch, { recursive: true, force: true });
}

main().catch(failure => {
  console.error(failure.stack || String(failure));
  process.exit(1);
});
