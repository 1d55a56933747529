#!/usr/bin/env python3
"""The house's Persian spelling, held by a word list.

words.tsv pairs each joined form the tree once held with its standard form,
where the zero-width non-joiner (U+200C) stands between the parts the
orthography keeps apart (می‌شود، هزینه‌ها، راه‌اندازی، پیش‌فرض ...).

  spelling.py check [--root DIR]   lists every joined form still written; exit 1 if any
  spelling.py fix [--root DIR]     writes the standard forms in place (texts and file names)
  spelling.py suggest [--root DIR] lists the words a rule seems to fit that neither list holds
                                   (words.tsv, nor kept.txt of the words reviewed and left alone)

After fix, run the client's formatter (npm run format): a respelled word can
move a line past its width.

Only whole words of the list change: a word is a run of Persian letters, ended
by anything else (a space, punctuation, a quote, U+200C), so "میز" inside
"میزها" or "میشود" inside "نمیشود" is never touched by another entry, and code
identifiers, which hold no Persian letters, are never touched at all. Running
fix twice changes nothing the second time.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ZWNJ = "\u200c"

# What is read: the client's and the server's sources, their tests, the
# README and the other texts that show Persian.
EXTENSIONS = (".ts", ".tsx", ".mjs", ".js", ".cjs", ".html", ".css", ".cpp", ".cc", ".h", ".hpp", ".inc", ".md",
              ".csv", ".txt", ".json")
SKIP_DIRS = {".git", "node_modules", "webdist", "dist"}
SKIP_FILES = {
    # The list itself and this tool hold the joined forms on purpose.
    "tools/spelling/words.tsv",
    "tools/spelling/kept.txt",
    "tools/spelling/spelling.py",
    "webclient/package-lock.json",
    # Documents as an earlier version stored them: they must stay as stored.
    "tournaments/stored_cups.inc",
}

# Letters that continue a word. Combining marks (kasra, hamza above ...) are
# left out: "دستگاهِ" is the word "دستگاه" with its mark.
LETTER = "\u0620-\u064a\u066e-\u066f\u0671-\u06d3\u06d5\u06ee-\u06ff\ufb50-\ufdff\ufe70-\ufefc"
ARABIC_YEH_KAF = re.compile("[\u064a\u0643]")
# Letters that never join the next one: a U+200C after them changes nothing on
# screen, and standard spelling writes none ("میزها", "کالاها", "صادرشده"), so a
# word typed by a user matches the program's own only without it.
NON_JOINING = "\u0627\u062f\u0630\u0631\u0632\u0698\u0648"  # ا د ذ ر ز ژ و
AFTER_NON_JOINING = re.compile(f"(?<=[{NON_JOINING}]){ZWNJ}")


def load(path=os.path.join(HERE, "words.tsv")):
    """The list as (joined, standard) pairs, checked for the faults a hand edit brings."""
    pairs, seen, faults = [], set(), []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) < 2:
                faults.append(f"{path}:{n}: want 'joined<TAB>standard'")
                continue
            joined, standard = cols[0], cols[1]
            respelled = len(cols) > 2 and cols[2] == "respelled"
            if joined in seen:
                faults.append(f"{path}:{n}: {joined} listed twice")
            if ZWNJ in joined or ZWNJ not in standard:
                faults.append(f"{path}:{n}: the joined form has U+200C or the standard one lacks it")
            if not respelled and standard.replace(ZWNJ, "") != joined:
                faults.append(f"{path}:{n}: the standard form differs by more than U+200C (mark it 'respelled')")
            if AFTER_NON_JOINING.search(standard):
                faults.append(f"{path}:{n}: U+200C after a letter that never joins (ا د ذ ر ز ژ و)")
            if ARABIC_YEH_KAF.search(joined + standard):
                faults.append(f"{path}:{n}: Arabic ي or ك")
            seen.add(joined)
            pairs.append((joined, standard))
    if faults:
        sys.exit("\n".join(faults))
    return pairs


# What the rules of the list look like in a joined word: the verb prefix, a
# plural, ای/اند after a word, a compound's usual parts, تر/ترین.
LOOKS_JOINED = re.compile("^(ن?می.|.+ها|.+(تر|ترین)$|.+(شده|کننده|ساز|سازی|بندی|شنبه|نام|انداز|گیری|اند|ام|اید|ای)$"
                          "|(به|بی|پیش|پس|هم|نا|غیر|تک|باز|بر).{3,})")


# How a U+200C after a letter that never joins is named in the listings.
STRAY = "U+200C after ا د ذ ر ز ژ و"


def kept(path=os.path.join(HERE, "kept.txt")):
    with open(path, encoding="utf-8") as f:
        return {w.strip() for w in f if w.strip() and not w.startswith("#")}


def matcher(pairs):
    # Longest first, so a longer entry wins where two begin at the same letter.
    alternatives = "|".join(re.escape(j) for j, _ in sorted(pairs, key=lambda p: -len(p[0])))
    return re.compile(f"(?<![{LETTER}])(?:{alternatives})(?![{LETTER}])")


def files(root):
    for base, dirs, names in os.walk(root):
        rel_base = os.path.relpath(base, root)
        dirs[:] = sorted(d for d in dirs if d not in SKIP_DIRS and not d.startswith("build")
                         and not (rel_base == "." and d.startswith(".")))
        for name in sorted(names):
            rel = os.path.normpath(os.path.join(rel_base, name)).replace(os.sep, "/")
            if rel in SKIP_FILES or not name.endswith(EXTENSIONS):
                continue
            yield rel


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["check", "fix", "suggest"])
    parser.add_argument("--root", default=os.path.normpath(os.path.join(HERE, "..", "..")))
    parser.add_argument("--words", default=os.path.join(HERE, "words.tsv"))
    parser.add_argument("--kept", default=os.path.join(HERE, "kept.txt"))
    args = parser.parse_args()

    pairs = load(args.words)
    if args.mode == "suggest":
        known = set(standard for _, standard in pairs) | set(j for j, _ in pairs) | kept(args.kept)
        word = re.compile(f"[{LETTER}{ZWNJ}]+")
        counts = {}
        for rel in files(args.root):
            try:
                with open(os.path.join(args.root, rel), encoding="utf-8") as f:
                    text = f.read()
            except UnicodeDecodeError:
                continue
            for m in word.finditer(text):
                w = m.group()
                if ZWNJ not in w and w not in known and LOOKS_JOINED.search(w):
                    counts.setdefault(w, set()).add(rel)
        for w, where in sorted(counts.items()):
            print(f"{w}\t{len(where)} files: {', '.join(sorted(where)[:3])}")
        return 0

    standard = dict(pairs)
    standard[STRAY] = "(none)"
    pattern = matcher(pairs)
    found = []  # (file, line, joined)
    per_word = {}
    renames = []

    for rel in files(args.root):
        path = os.path.join(args.root, rel)
        try:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
        except UnicodeDecodeError:
            continue
        hits = list(pattern.finditer(text))
        for m in hits:
            found.append((rel, text.count("\n", 0, m.start()) + 1, m.group()))
            per_word[m.group()] = per_word.get(m.group(), 0) + 1
        strays = list(AFTER_NON_JOINING.finditer(text))
        for m in strays:
            found.append((rel, text.count("\n", 0, m.start()) + 1, STRAY))
            per_word[STRAY] = per_word.get(STRAY, 0) + 1
        if (hits or strays) and args.mode == "fix":
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(AFTER_NON_JOINING.sub("", pattern.sub(lambda m: standard[m.group()], text)))
        name = os.path.basename(rel)
        if pattern.search(name) or AFTER_NON_JOINING.search(name):
            renames.append(rel)

    for rel in renames:
        found.append((rel, 0, "(file name)"))
        if args.mode == "fix":
            path = os.path.join(args.root, rel)
            fixed = os.path.join(os.path.dirname(path),
                                 AFTER_NON_JOINING.sub("", pattern.sub(lambda m: standard[m.group()], os.path.basename(rel))))
            os.rename(path, fixed)

    if args.mode == "check":
        for rel, line, joined in found:
            where = f"{rel}:{line}" if line else rel
            print(f"{where}: {joined} -> {standard.get(joined, 'see words.tsv')}")
        if found:
            print(f"{len(per_word)} joined words in {len(found)} places; "
                  f"run tools/spelling/spelling.py fix (the list: tools/spelling/words.tsv)", file=sys.stderr)
            return 1
        return 0

    for joined, n in sorted(per_word.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"{n}\t{joined}\t{standard[joined]}")
    print(f"{len(per_word)} words in {sum(per_word.values())} places, {len(set(r for r, _, _ in found))} files"
          f"{f', {len(renames)} file names' if renames else ''}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
