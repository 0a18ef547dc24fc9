#!/usr/bin/env python3
"""scripts/check-rules on the fixture tree: it reports exactly the lines marked "expect: RULE"
(each rule catches its breaches, none of the near misses beside them), fails while any is not
allowed, and passes once the allow-list names them all."""

import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", ".."))
fixture = os.path.join(here, "fixture")
script = os.path.join(root, "scripts", "check-rules")
schema = os.path.join(root, "src", "module", "protocolbuff", "proto")
failures = []


def run(allow):
    done = subprocess.run([sys.executable, script, "--root", fixture, "--schema", schema, "--allow", allow],
                          capture_output=True, text=True)
    found = re.findall(r"^(\S+):(\d+): \[([\w-]+)\] .* \(in (.*?)\)(  \[allowed\])?$", done.stdout, re.M)
    return done, found


def expect(condition, what, output=""):
    if not condition:
        failures.append(what + ("\n" + output if output else ""))


marked = set()
for base, _, files in os.walk(fixture):
    for name in files:
        rel = os.path.relpath(os.path.join(base, name), fixture).replace(os.sep, "/")
        with open(os.path.join(base, name), encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                for rule in re.findall(r"// expect: ([\w-]+)", line):
                    marked.add((rel, n, rule))
expect(all(any(m[2] == r for m in marked) for r in ("request-send", "raw-link", "confirm-text", "foreign-controls")),
       "the fixture marks a breach of every rule")

with tempfile.TemporaryDirectory() as tmp:
    empty = os.path.join(tmp, "empty.allow")
    open(empty, "w").close()
    done, found = run(empty)
    reported = {(path, int(line), rule) for path, line, rule, _, _ in found}
    expect(done.returncode == 1, f"breaches fail the check (exit {done.returncode})", done.stderr)
    for miss in sorted(marked - reported):
        expect(False, "not reported: %s:%d [%s]" % miss, done.stdout)
    for extra in sorted(reported - marked):
        expect(False, "reported but not a breach: %s:%d [%s]" % extra, done.stdout)

    # Every finding allowed, and one entry that matches nothing: the check passes and says so.
    allow = os.path.join(tmp, "all.allow")
    with open(allow, "w") as f:
        for path, _, rule, function, _ in found:
            f.write(f"{rule} {path} {function}  # reviewed\n")
        f.write("confirm-text src/blotter/controller/Gone.cpp Gone::ask  # since rewritten\n")
    done, again = run(allow)
    expect(done.returncode == 0, f"allowed findings pass (exit {done.returncode})", done.stdout + done.stderr)
    expect(len(again) == len(found) and all(a[4] for a in again), "each allowed finding is shown as allowed",
           done.stdout)
    expect("matches nothing now: confirm-text src/blotter/controller/Gone.cpp Gone::ask" in done.stdout,
           "a stale allow-list entry is reported", done.stdout)

for f in failures:
    print("FAILED:", f)
print(f"{len(marked)} marked breaches; {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
