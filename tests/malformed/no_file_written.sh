#!/usr/bin/env bash
# Runs headless sessions that walk the list and open every kind of file, under strace, and shows
# that retroview never opens a file for writing, truncates, creates, renames or removes one, and
# that every file is byte-identical afterwards.
# usage: no_file_written.sh RETROVIEW MAKE_DEMO CORPUS_DIR
# Without the corpus (a clone on its own) the demo folder is walked alone, and the run says so.
set -euo pipefail
retroview=$1 make_demo=$2 corpus=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

mkdir -p "$work/tree"
"$make_demo" "$work/tree/demo" >/dev/null
dirs="demo corpus corpus/fli corpus/pcx corpus/flc"
if [ -d "$corpus" ]; then
  cp -r "$corpus" "$work/tree/corpus"
else
  echo "no corpus of third-party files at $corpus: the demo folder alone is walked; set RETROVIEW_CORPUS to its folder"
  mkdir "$work/tree/corpus"
  dirs="demo corpus"
fi
chmod -R u+w "$work/tree"
# A read-only file too: the program asks for read and write access, which the write-protected
# drive grants for reading only.
: > "$work/tree/corpus/READONLY.PCX"
chmod a-w "$work/tree/corpus/READONLY.PCX"

# Walk: move down, choose, let the view run, end it with a key the list ignores; repeat.
script=$work/walk.txt
{
  for _ in $(seq 1 60); do
    echo "key Down"; echo "key Enter"; echo "wait 400"; echo "key Space"; echo "wait 100"
  done
  echo "key Esc"
} > "$script"

before=$(cd "$work/tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
for dir in $dirs; do
  for display in vga ega cga; do
    log=$work/strace.log
    strace -f -qq -o "$log" \
      -e trace=open,openat,openat2,creat,truncate,ftruncate,rename,renameat,renameat2,unlink,unlinkat,rmdir,mkdir,mkdirat,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,utimensat \
      "$retroview" --host headless --display "$display" --root "$work/tree" --script "$script" "$work/tree/$dir" \
      >/dev/null 2>&1 || true
    if grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|creat\(|truncate\(|rename|unlink|rmdir\(|mkdir|link\(|symlink|chmod|utimensat' "$log" \
        | grep -v -E '^[0-9]+ +(openat|open)\(.*"/(dev|proc)/' ; then
      echo "FAIL: a file was opened for writing or changed (dir $dir, display $display)" >&2
      exit 1
    fi
  done
done
after=$(cd "$work/tree" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
if [ "$before" != "$after" ]; then
  echo "FAIL: files changed" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "no file was written"
