// Runs the web build's module under node on in-memory files, as a page does:
//   node run_in_node.cjs BUILD_WEB IN_DIR OUT_DIR -- ARGS...
// IN_DIR is copied (with its files' times) to /in and the run starts in /out; ARGS name files
// as /in/...; what the run leaves in /out is copied to OUT_DIR. Exits with the run's status;
// its standard output and error pass through.
"use strict";
const fs = require("fs");
const path = require("path");

const [buildWeb, inDir, outDir, dashes, ...args] = process.argv.slice(2);
if (dashes !== "--") {
  console.error("usage: node run_in_node.cjs BUILD_WEB IN_DIR OUT_DIR -- ARGS...");
  process.exit(2);
}

function copyIn(FS, from, to) {
  FS.mkdirTree(to);
  for (const name of fs.readdirSync(from)) {
    const source = path.join(from, name);
    const target = to + "/" + name;
    const info = fs.lstatSync(source);
    if (info.isDirectory()) {
      copyIn(FS, source, target);
      FS.utime(target, info.mtimeMs, info.mtimeMs);
    } else if (info.isFile()) {
      FS.writeFile(target, fs.readFileSync(source));
      FS.utime(target, info.mtimeMs, info.mtimeMs);
    }
  }
}

function copyOut(FS, from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const name of FS.readdir(from)) {
    if (name === "." || name === "..") continue;
    const source = from + "/" + name;
    const target = path.join(to, name);
    if (FS.isDir(FS.stat(source).mode)) {
      copyOut(FS, source, target);
    } else {
      fs.writeFileSync(target, FS.readFile(source));
    }
  }
}

const createRetroview = require(path.resolve(buildWeb, "retroview.js"));
let instance = null;
createRetroview({
  arguments: args,
  // Given here, the module is not fetched (node's fetch does not read files).
  wasmBinary: fs.readFileSync(path.resolve(buildWeb, "retroview.wasm")),
  rv: { queue: [] },
  preRun: [m => {
    instance = m;
    copyIn(m.FS, inDir, "/in");
    m.FS.mkdirTree("/out");
    m.FS.chdir("/out");
  }],
  print: text => process.stdout.write(text + "\n"),
  printErr: text => process.stderr.write(text + "\n"),
  onExit: status => {
    copyOut(instance.FS, "/out", outDir);
    process.exitCode = status;
  },
}).catch(failure => {
  console.error("retroview: " + failure);
  process.exit(1);
});
