#!/usr/bin/env python3
"""Mutation loops over the readers that have no libFuzzer target.

Usage: scripts/mutate.py READER SECONDS [--bin DIR] [--seed-bin DIR] [--work DIR]

READER is one of: asm (assembler source), brastel (C to preprocess), lkr
(linker command files), quorra (a linked image), dresk (librarian command
lines and library files).

The sample project is built once with the programs in --seed-bin (default
build/bin) to give the seed inputs; every mutated input is then handed to the
program in --bin (default build-san/bin, a -DSANITIZE=ON build). A run that
ends by a signal, prints a sanitizer report or takes more than 60 seconds is a
finding: its input is kept in WORK/findings and the script fails. Otherwise it
prints the number of runs and the exit codes seen.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEVICE = "Q8X4171"
TIMEOUT = 60


def run(cmd, cwd, timeout=TIMEOUT):
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    env.setdefault("UBSAN_OPTIONS", "print_stacktrace=1")
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, env=env)
        return p.returncode, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        return "timeout", (e.stdout or b"") + (e.stderr or b"")


def seed_project(seed_bin, work):
    """Builds the sample project in WORK/seed with the ordinary programs."""
    seed = os.path.join(work, "seed")
    shutil.rmtree(seed, ignore_errors=True)
    shutil.copytree(os.path.join(ROOT, "sample"), seed)
    steps = [["penwick-extended", "-p", DEVICE, "main.c"], ["penwick-extended", "-p", DEVICE, "table.c"]]
    steps += [["Harlunewin", "/q", "/y", "/o", a] for a in ("start.asm", "sfr.asm", "util.asm", "math.asm")]
    steps += [["dresk", "/c", "libutil.lib", "util.O", "sfr.O", "math.O"],
              ["kavrin", "sample.lkr", "start.O", "main.o", "table.o", "libutil.lib", "/m", "sample.map",
               "/o", "sample.out"]]
    for s in steps:
        rc, out = run([os.path.join(seed_bin, s[0])] + s[1:], seed, timeout=120)
        if rc != 0:
            sys.exit("mutate: seed step %s failed (%s):\n%s" % (" ".join(s), rc, out.decode(errors="replace")))
    return seed


# Pieces that a text mutation may insert: the language's own words make the
# mutations reach deeper than random bytes would.
TOKENS = {
    "asm": [b"MACRO", b"ENDM", b"IF", b"ELSE", b"ENDIF", b"WHILE", b"ENDW", b"#define", b"LOCAL", b"EQU",
            b"SET", b"CBLOCK", b"ENDC", b"DB", b"DW", b"DATA", b"RES", b"ORG", b"CODE", b"UDATA", b"EXTERN",
            b"GLOBAL", b"BANKSEL", b"PAGESEL", b"#include", b"(", b")", b"<<", b"0x", b"'", b'"', b",",
            b"\n", b";", b"$", b"HIGH", b"LOW", b"UPPER", b"PROCESSOR", b"LIST", b"END"],
    "brastel": [b"#define", b"#undef", b"#if", b"#ifdef", b"#elif", b"#else", b"#endif", b"#include",
                b"#line", b"#error", b"#pragma", b"defined", b"##", b"#", b"__FILE__", b"__LINE__", b"(", b")",
                b",", b"\\\n", b"\n", b"/*", b"*/", b"//", b'"', b"'", b"...", b"__VA_ARGS__"],
    "lkr": [b"LIBPATH", b"LKRPATH", b"FILES", b"INCLUDE", b"DATABANK", b"CODEPAGE", b"SHAREBANK",
            b"ACCESSBANK", b"SECTION", b"STACK", b"HEAP", b"NAME=", b"START=", b"END=", b"ROM=", b"RAM=",
            b"SIZE=", b"MINSIZE=", b"FILL=", b"PROTECTED", b"0x", b"0xFFFFFFFF", b'"', b"//", b"\n", b";",
            b" sample.lkr", b" libutil.lib", b" main.o"],
}


def mutate_bytes(data, rng, tokens=None, splice=None):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        choice = rng.randrange(8 if tokens else 6)
        pos = rng.randrange(len(data) + 1)
        if choice == 0 and data:  # flip a bit
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif choice == 1:  # random byte
            data[pos:pos] = bytes([rng.randrange(256)])
        elif choice == 2 and data:  # delete a stretch
            del data[pos:pos + rng.randint(1, 64)]
        elif choice == 3 and data:  # duplicate a stretch, sometimes many times
            start = rng.randrange(len(data))
            piece = data[start:start + rng.randint(1, 256)]
            data[pos:pos] = piece * (rng.choice([1, 2, 16, 1000]) if len(piece) < 64 else 1)
        elif choice == 4 and data:  # interesting values
            i = rng.randrange(len(data))
            value = rng.choice([b"\x00", b"\xff", b"\x7f", b"\x80", b"\xff\xff\xff\xff", b"\x00\x00\x00\x80"])
            data[i:i + len(value)] = value
        elif choice == 5 and splice:
            start = rng.randrange(len(splice))
            data[pos:pos] = splice[start:start + rng.randint(1, 512)]
        elif tokens:  # a word of the language
            data[pos:pos] = rng.choice(tokens) + (b" " if rng.random() < 0.5 else b"")
    return bytes(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("reader", choices=["asm", "brastel", "lkr", "quorra", "dresk"])
    ap.add_argument("seconds", type=float)
    ap.add_argument("--bin", default=os.path.join(ROOT, "build-san", "bin"))
    ap.add_argument("--seed-bin", default=os.path.join(ROOT, "build", "bin"))
    ap.add_argument("--work", default=None)
    ap.add_argument("--seed", type=int, default=None, help="random seed (default: from the clock)")
    args = ap.parse_args()

    work = os.path.abspath(args.work or os.path.join(ROOT, "build-mutate", args.reader))
    os.makedirs(work, exist_ok=True)
    findings = os.path.join(work, "findings")
    os.makedirs(findings, exist_ok=True)
    seed = seed_project(os.path.abspath(args.seed_bin), work)
    rng = random.Random(args.seed if args.seed is not None else time.time_ns())
    tool = lambda name: os.path.join(os.path.abspath(args.bin), name)

    def corpus_of(names):
        return [open(os.path.join(seed, n), "rb").read() for n in names]

    if args.reader == "asm":
        corpus = corpus_of(["start.asm", "sfr.asm", "util.asm", "math.asm"])
    elif args.reader == "brastel":
        corpus = corpus_of(["main.c", "table.c"]) + [
            b"#define F(x, ...) x ## __VA_ARGS__ #x\n#if defined(F) && (1 << 3) > 2\nF(a, b)\n#elif 0\n#else\n#endif\n",
            b'#include "table.c"\n#line 7 "x.c"\n__FILE__ __LINE__\n#pragma config WDT=OFF\n',
        ]
    elif args.reader == "lkr":
        corpus = corpus_of(["sample.lkr"])
    elif args.reader == "quorra":
        corpus = corpus_of(["sample.out"])
    else:
        corpus = corpus_of(["libutil.lib"])

    runs, codes = 0, {}
    deadline = time.time() + args.seconds
    scratch = os.path.join(work, "run")
    while time.time() < deadline:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.copytree(seed, scratch)
        base = rng.choice(corpus)
        data = mutate_bytes(base, rng, TOKENS.get(args.reader), rng.choice(corpus))
        if args.reader == "dresk" and rng.random() < 0.5:
            data = base  # a sound library, so that the commands themselves are tried
        if args.reader == "asm":
            name = "m.asm"
            cmd = [tool("Harlunewin"), "/q", "/y", "/o", name]
        elif args.reader == "brastel":
            name = "m.c"
            cmd = [tool("brastel"), "-o", "m.i", "-e", "m.err", "-d__Q8X", name]
        elif args.reader == "lkr":
            name = "m.lkr"
            cmd = [tool("kavrin"), name, "start.O", "main.o", "table.o", "libutil.lib", "/m", "m.map", "/o", "m.out"]
        elif args.reader == "quorra":
            name = "m.out"
            cmd = [tool("quorra"), name]
        else:
            name = "m.lib"
            words = ["/c", "/d", "/r", "/t", "/x", "/q", "/?", name, "m.lib", "util.O", "sfr.O", "math.O",
                     "start.O", "main.o", "nothere.o", "sub/x.o", "", "../m.lib", "/", "-x"]
            members = ["util.O", "sfr.O", "math.O", "start.O", "main.o", "nothere.o", "sub/x.o"]
            if rng.random() < 0.7:  # a command of the usual form, with members
                cmd = [tool("dresk"), rng.choice(["/t", "/x", "/d", "/r", "/c", "/q"]), name]
                cmd += [rng.choice(members) for _ in range(rng.randint(0, 3))]
            else:
                cmd = [tool("dresk")] + [rng.choice(words) for _ in range(rng.randint(1, 6))]
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
        rc, out = run(cmd, scratch)
        runs += 1
        codes[rc] = codes.get(rc, 0) + 1
        text = out.decode(errors="replace")
        bad = rc == "timeout" or (isinstance(rc, int) and rc < 0) or "Sanitizer" in text or "runtime error:" in text
        if bad:
            keep = os.path.join(findings, "%s-%d" % (args.reader, runs))
            os.makedirs(keep)
            with open(os.path.join(keep, name), "wb") as f:
                f.write(data)
            with open(os.path.join(keep, "command"), "w") as f:
                f.write(" ".join(cmd) + "\n")
            with open(os.path.join(keep, "output"), "w") as f:
                f.write(text)
            print("mutate: %s FINDING (%s) after %d runs, kept in %s" % (args.reader, rc, runs, keep))
            print(text[-3000:])
            sys.exit(1)
    shutil.rmtree(scratch, ignore_errors=True)
    print("mutate: %s %d runs in %.0fs, no finding; exit codes %s" % (
        args.reader, runs, args.seconds, dict(sorted(codes.items(), key=lambda kv: str(kv[0])))))


if __name__ == "__main__":
    main()
