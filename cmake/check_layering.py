#!/usr/bin/python3
"""Checks that every quoted #include of the project keeps the layers.

  check_layering.py --root DIR --targets FILE [--folders FILE] [--only PATH...]

--targets is written by the build (kyz_write_layering_data): one line per target, with its folder
and the project targets it links. A file belongs to the target whose folder holds it most closely.
The rules:
  1. A target includes headers only of itself and of the targets it links, directly or through
     them. A test helper library (folder under tests/) gives its own headers, not its links.
  2. Inside a library listed in --folders, a file includes only its own folder and the folders
     listed before it.
  3. A header named *_internal.h is included only from its own folder.
  4. A test folder (tests/<subsystem>) never includes another subsystem's test folder.
  5. A library in a subfolder of another library's folder (src/voicemsg/x in src/voicemsg) belongs
     to that library's family: no library the outer one stands on links it, unless both sit in one
     family of --folders ("family <name>: <src folders>"). Otherwise it needs a folder of its own.
  6. The folders are floors: a file of a library in src/ or platform/ includes no header of a
     top-level folder (src/<name>, platform/<name>) that holds a library on a higher floor than its
     own. A library's floor is one above the highest library it links; the foundation's is 0.
Includes are resolved as the compiler does: beside the including file, then from src/, tests/ and
the project root. Includes that resolve to nothing in the tree (system and third-party headers,
generated files) are not checked, except that a path naming a library's folder counts as a header
of that library. Prints each breach as file:line and exits 1 when there is one.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SCANNED = ("src", "platform", "tests", "bench", "fuzz", "tools")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
ROOTS = ("src", "tests", "")


class Target:
    def __init__(self, name, folder, deps):
        self.name = name
        self.folder = folder
        self.deps = deps


def read_targets(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            parts = line.split("\t")
            name, folder = parts[0], parts[1]
            deps = [d for d in (parts[2] if len(parts) > 2 else "").split(",") if d]
            targets[name] = Target(name, folder, deps)
    return targets


def read_folders(path, families=None):
    order = {}
    if not path:
        return order
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("family "):
                name, _, members = line[len("family "):].partition(":")
                if families is not None:
                    for m in members.split():
                        families[m] = name.strip()
                continue
            if line.endswith(":"):
                current = line[:-1].strip()
                order[current] = []
                continue
            if current is None:
                raise SystemExit("%s: folders listed before a library name" % path)
            order[current].extend(line.split())
    return order


class Owners:
    """Folder -> the targets defined there (several executables may share one folder)."""

    def __init__(self, targets):
        self.by_folder = {}
        for t in targets.values():
            self.by_folder.setdefault(t.folder, []).append(t)

    def of(self, rel):
        folder = os.path.dirname(rel)
        while True:
            if folder in self.by_folder:
                return folder
            if not folder:
                return None
            folder = os.path.dirname(folder)


def allowed_folders(owner_folder, owners, targets):
    """Folders a file of owner_folder may include from."""
    allowed = {owner_folder}
    stack = []
    for t in owners.by_folder[owner_folder]:
        stack.extend(t.deps)
    seen = set()
    while stack:
        name = stack.pop()
        if name in seen or name not in targets:
            continue
        seen.add(name)
        dep = targets[name]
        allowed.add(dep.folder)
        if not dep.folder.startswith("tests/"):
            stack.extend(dep.deps)
    return allowed


def resolve(root, including_rel, inc, owners):
    """The include's path relative to the project, or None when it is not ours."""
    candidates = [os.path.normpath(os.path.join(os.path.dirname(including_rel), inc))]
    candidates += [os.path.normpath(os.path.join(r, inc)) for r in ROOTS]
    for c in candidates:
        if not c.startswith("..") and os.path.isfile(os.path.join(root, c)):
            return c
    # Generated headers live in the build tree but under a library's include path.
    for r in ROOTS:
        c = os.path.normpath(os.path.join(r, inc))
        folder = os.path.dirname(c)
        if folder and os.path.isdir(os.path.join(root, folder)) and owners.of(c):
            return c
    return None


def test_subsystem(rel):
    """'transport' for tests/transport/..., None for tests/support/... and everything else."""
    parts = rel.split("/")
    if len(parts) > 2 and parts[0] == "tests" and parts[1] != "support":
        return parts[1]
    return None


def top_of(rel):
    """'src/engine' for src/engine/parser/x.h; None outside src/ and platform/."""
    parts = rel.split("/")
    return "/".join(parts[:2]) if len(parts) > 2 and parts[0] in ("src", "platform") else None


class Floors:
    """Each product library's floor, and each top-level folder's: that of its highest library."""

    def __init__(self, targets):
        product = {n: t for n, t in targets.items() if top_of(t.folder + "/x")}
        self.of = {}

        def floor(name, path=()):
            if name not in self.of:
                if name in path:
                    raise SystemExit("layering: the libraries link in a circle: %s" %
                                     " -> ".join(path + (name,)))
                deps = [d for d in product[name].deps if d in product]
                self.of[name] = 1 + max((floor(d, path + (name,)) for d in deps), default=-1)
            return self.of[name]

        self.folder = {}
        for name, t in product.items():
            top = top_of(t.folder + "/x")
            self.folder[top] = max(self.folder.get(top, 0), floor(name))


def folder_in(rel, lib_folder):
    sub = os.path.relpath(os.path.dirname(rel), lib_folder)
    return "" if sub == "." else sub


def check_file(root, rel, owners, targets, folders, allowed_cache, floors):
    problems = []
    owner = owners.of(rel)
    try:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return problems
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        inc = m.group(1)
        target = resolve(root, rel, inc, owners)
        if target is None:
            continue
        where = "%s:%d" % (rel, number)
        target_owner = owners.of(target)
        names = lambda folder: "/".join(t.name for t in owners.by_folder.get(folder, [])) or folder

        if os.path.basename(target).endswith("_internal.h") and os.path.dirname(target) != os.path.dirname(rel):
            problems.append("%s: includes %s, an internal header of another folder" % (where, inc))

        mine, theirs = test_subsystem(rel), test_subsystem(target)
        if theirs and mine != theirs:
            problems.append("%s: includes %s from the tests of %s; shared test helpers go to "
                            "tests/support" % (where, inc, theirs))
            continue

        if owner is None:
            continue
        if target_owner is None:
            if target.split("/")[0] in ("src", "platform"):
                problems.append("%s: includes %s, which no library builds" % (where, inc))
            continue
        if target_owner != owner:
            if owner not in allowed_cache:
                allowed_cache[owner] = allowed_folders(owner, owners, targets)
            if target_owner not in allowed_cache[owner]:
                problems.append("%s: %s includes %s of %s, which it does not link (add it to DEPS or "
                                "move the code)" % (where, names(owner), inc, names(target_owner)))
                continue
            mine_top, theirs_top = top_of(rel), top_of(target)
            if mine_top and theirs_top and mine_top != theirs_top:
                for t in owners.by_folder[owner]:
                    if t.name in floors.of and floors.folder.get(theirs_top, 0) > floors.of[t.name]:
                        problems.append("%s: %s (floor %d) includes %s from %s/, a folder that stands "
                                        "on floor %d: give the higher library a folder of its own, or "
                                        "move the header down" % (where, t.name, floors.of[t.name], inc,
                                                                  theirs_top, floors.folder[theirs_top]))
            continue

        for t in owners.by_folder[owner]:
            order = folders.get(t.name)
            if order is None:
                continue
            mine_f, theirs_f = folder_in(rel, owner), folder_in(target, owner)
            if mine_f == theirs_f:
                continue
            for f in (mine_f, theirs_f):
                if f not in order:
                    problems.append("%s: folder %s of %s is not listed in the folder layers" %
                                    (where, f or ".", t.name))
            if mine_f in order and theirs_f in order and order.index(theirs_f) > order.index(mine_f):
                problems.append("%s: %s/ includes %s from %s/, which stands above it" %
                                (where, mine_f, inc, theirs_f))
    return problems


def top_folder(folder):
    """'voicemsg' for src/voicemsg/manager, None outside src/."""
    parts = folder.split("/")
    return parts[1] if len(parts) > 1 and parts[0] == "src" else None


def nesting_problems(targets, families):
    product = {n: t for n, t in targets.items() if t.folder.split("/")[0] in ("src", "platform")}
    by_folder = {t.folder: t for t in product.values()}
    reach = {}

    def stands_on(name):
        if name not in reach:
            reach[name] = set()
            for d in product[name].deps if name in product else []:
                if d in product:
                    reach[name] |= {d} | stands_on(d)
        return reach[name]

    problems = []
    for inner in sorted(product.values(), key=lambda t: t.folder):
        folder = os.path.dirname(inner.folder)
        while folder and folder not in by_folder:
            folder = os.path.dirname(folder)
        if not folder:
            continue
        outer = by_folder[folder]
        for user in sorted(product.values(), key=lambda t: t.folder):
            if inner.name not in user.deps or user is outer or user.folder.startswith(outer.folder + "/"):
                continue
            if user.name not in stands_on(outer.name):
                continue
            family = families.get(top_folder(outer.folder))
            if family is not None and family == families.get(top_folder(user.folder)):
                continue
            problems.append("%s: %s links %s of %s/, but %s stands on %s: give %s a folder of its own "
                            "at its floor" % (user.folder, user.name, inner.name, inner.folder, outer.name,
                                              user.name, inner.name))
    return problems


def walk(root):
    for top in SCANNED:
        base = os.path.join(root, top)
        for d, dirs, files in os.walk(base):
            dirs[:] = sorted(x for x in dirs if not x.startswith(".") and x != "__pycache__")
            for f in sorted(files):
                if f.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(d, f), root)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True)
    ap.add_argument("--targets", required=True)
    ap.add_argument("--folders")
    ap.add_argument("--only", nargs="*", help="check these files (relative to --root) only")
    args = ap.parse_args(argv)
    root = os.path.abspath(args.root)
    targets = read_targets(args.targets)
    owners = Owners(targets)
    families = {}
    folders = read_folders(args.folders, families)
    problems = [] if args.only else nesting_problems(targets, families)
    cache = {}
    floors = Floors(targets)
    files = args.only if args.only else list(walk(root))
    for rel in files:
        problems.extend(check_file(root, rel, owners, targets, folders, cache, floors))
    for p in problems:
        print(p)
    if problems:
        print("layering: %d breach(es) in %d files" % (len(problems), len(files)))
        return 1
    print("layering: %d files keep the layers" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
