#!/usr/bin/env python3
"""The rooms' one order, and the check that every C++ include and every link points down it.

A room's code may include its own room and the rooms below it, never a room
above it; the house's nevers hold besides (the pure engines stand on the
standard library and JSON alone, no room's code includes the test harness);
and each library's link lines follow its includes: every library it links is
one whose headers it includes, and every room it includes is reached through
what it links. A test (a *_test.cpp, a header only tests include, testing/,
tests/, bench/) stands above every room and is not checked. A new folder has
no place until it is given one here.

    layers.py check [--root DIR]   one line per problem, exit status 1 if any
"""

import argparse
import os
import re
import sys

# Lowest first. The back office may read the floor; the floor never includes
# the back office, so the floor stands below it. The tournament engine is a
# library of its own below the rooms that play tournaments.
LAYERS = [
    "platform",
    "core",
    "access",
    "money",
    "floor",
    "backoffice",
    "tournaments/engine",
    "tournaments",
    "maintenance",
    "app",
]

# Folders of tests and tools: above every room, never included by one.
TEST_FOLDERS = ["testing", "tests", "bench", "tools"]

# The pure code: what it may include of ours (by path prefix) besides itself.
# The JSON binding is the standard library's peer; pricing takes its clock
# from local time and its sums from money's arithmetic, which hold no state.
BINDING = ("platform/bind.h", "platform/bind_fast.h")
PURE = {
    "tournaments/engine/": BINDING,
    "core/local_time.": (),
    "core/saturating.h": (),
    "backoffice/jalali.": ("core/local_time.h",),
    "floor/pricing.": BINDING + ("core/local_time.h", "money/arith.h"),
}

# Headers of a folder that belong to a library other than the folder's first.
HEADER_LIBRARY = {"platform/bind.h": "vt_bind", "platform/bind_fast.h": "vt_bind_fast"}

# The libraries and the program the check holds to their includes; the test
# harness's libraries are left out with the tests.
TARGETS = [
    "vt_platform",
    "vt_bind",
    "vt_bind_fast",
    "vt_core",
    "vt_access",
    "vt_money",
    "vt_floor",
    "vt_backoffice",
    "vt_tournament_engine",
    "vt_tournaments",
    "vt_maintenance",
    "vt_wiring",
    "vyratolme",
]

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)", re.S)


def room_of(path):
    """The room a path under the root lies in, the deepest first; None outside every room."""
    for room in sorted(LAYERS, key=len, reverse=True):
        if path.startswith(room + "/"):
            return room
    return None


def sources(root):
    """Every C++ file under root, "/" separated, to its text."""
    out = {}
    for top in LAYERS + TEST_FOLDERS:
        base = os.path.join(root, top)
        if "/" in top or not os.path.isdir(base):
            continue
        for d, dirs, files in os.walk(base):
            dirs[:] = [x for x in dirs if x != "node_modules"]
            for f in files:
                if f.endswith((".cpp", ".h", ".inc")):
                    p = os.path.join(d, f)
                    with open(p, encoding="utf-8") as fh:
                        out[os.path.relpath(p, root).replace(os.sep, "/")] = fh.read()
    return out


def includes_of(text):
    return INCLUDE.findall(text)


def room_files(files):
    """The files of the rooms' own code: every non-test source, and the headers they reach."""
    seeds = [
        p
        for p in files
        if room_of(p) and p.endswith((".cpp", ".inc")) and not p.endswith("_test.cpp")
    ]
    seen = set(seeds)
    todo = list(seeds)
    while todo:
        for inc in includes_of(files[todo.pop()]):
            if inc in files and inc not in seen and room_of(inc):
                seen.add(inc)
                todo.append(inc)
    return seen


def order_problems(files):
    """Includes of the rooms' code against the order and the nevers, one line each."""
    problems = []
    rank = {room: i for i, room in enumerate(LAYERS)}
    for path in sorted(room_files(files)):
        room = room_of(path)
        pure = next((allowed for prefix, allowed in PURE.items() if path.startswith(prefix)), None)
        for inc in includes_of(files[path]):
            top = inc.split("/")[0]
            if top in TEST_FOLDERS:
                problems.append(f"{path}: includes {inc}: no room's code includes the tests' harness")
                continue
            target = room_of(inc)
            if target is None:
                continue
            if pure is not None and room_of(inc) is not None:
                own = next(prefix for prefix in PURE if path.startswith(prefix))
                if not inc.startswith(own) and not inc.startswith(pure):
                    problems.append(f"{path}: includes {inc}: pure code stands on the standard library and JSON")
                    continue
            if rank[target] > rank[room]:
                problems.append(f"{path}: includes {inc}: {room} stands below {target}")
    return problems


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] if not line.lstrip().startswith("#") else "" for line in text.splitlines())


def cmake_targets(root):
    """Each target's sources ("/" separated, from the root) and the targets it links."""
    srcs, links = {}, {}
    for d, dirs, files in os.walk(root):
        dirs[:] = [x for x in dirs if x not in ("node_modules", "build", ".git") and not x.startswith("build")]
        if "CMakeLists.txt" not in files:
            continue
        folder = os.path.relpath(d, root).replace(os.sep, "/")
        with open(os.path.join(d, "CMakeLists.txt"), encoding="utf-8") as fh:
            text = strip_comments(fh.read())
        for command, args in COMMAND.findall(text):
            words = args.split()
            if not words:
                continue
            name, rest = words[0], words[1:]
            if command == "target_link_libraries":
                links.setdefault(name, set()).update(w for w in rest if w.startswith("vt_"))
            else:
                files_ = [w for w in rest if w.endswith(".cpp")]
                srcs[name] = {(f"{folder}/{f}" if folder != "." else f) for f in files_}
                srcs[name + "@folder"] = {folder}
    return srcs, links


def link_problems(root, files):
    """Link lines against the includes, one line each."""
    srcs, links = cmake_targets(root)
    problems = []
    # The library a room's header belongs to: the one whose sources share its folder.
    folder_library = {}
    for name in TARGETS:
        for folder in srcs.get(name + "@folder", ()):
            folder_library.setdefault(folder, name)

    def library_of(header):
        if header in HEADER_LIBRARY:
            return HEADER_LIBRARY[header]
        return folder_library.get(header.rsplit("/", 1)[0])

    def closure(name):
        seen, todo = set(), [name]
        while todo:
            for n in links.get(todo.pop(), ()):
                if n not in seen:
                    seen.add(n)
                    todo.append(n)
        return seen

    for name in TARGETS:
        if name not in srcs:
            problems.append(f"{name}: no such target in the CMake files")
            continue
        own = set(srcs[name]) | {h for h, lib in HEADER_LIBRARY.items() if lib == name}
        folders = srcs[name + "@folder"]
        # A library's files: its sources and the headers they reach in its folder.
        todo = list(own)
        while todo:
            for inc in includes_of(files.get(todo.pop(), "")):
                if inc in files and inc not in own and inc.rsplit("/", 1)[0] in folders and library_of(inc) == name:
                    own.add(inc)
                    todo.append(inc)
        used = {}
        for path in sorted(own):
            for inc in includes_of(files.get(path, "")):
                lib = library_of(inc) if room_of(inc) else None
                if lib and lib != name:
                    used.setdefault(lib, f"{path}: {inc}")
        reach = closure(name)
        for lib in sorted(links.get(name, ())):
            if lib not in used and lib in TARGETS:
                problems.append(f"{name}: links {lib} and includes none of its headers")
        for lib, where in sorted(used.items()):
            if lib not in reach:
                problems.append(f"{name}: includes {where.split(': ')[1]} ({where.split(': ')[0]}) of {lib} and links it not")
    return problems


def problems(root):
    files = sources(root)
    return order_problems(files) + link_problems(root, files)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["check"])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    args = parser.parse_args()
    found = problems(os.path.abspath(args.root))
    for p in found:
        print(p)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
