#!/usr/bin/python3
"""Checks what the shared library shows a host.

  check_exports.py --library FILE --list FILE --soname NAME [--archives FILE...]

1. The defined dynamic symbols (nm -D --defined-only) are exactly the names of the list.
2. The SONAME (readelf -d) is NAME.
3. Every undefined dynamic symbol, weak ones aside, is defined by a library the shared library
   loads (ldd), and each of those belongs to an installed Debian package (dpkg -S).
4. With --archives (the static libraries linked into it): the C names they define with default
   visibility, that is the names marked for export, are exactly the list as well, so a name marked
   but not listed is not silently kept local by the version script.
Prints every difference and exits 1 when there is one.
"""

import argparse
import os
import re
import subprocess
import sys


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def read_list(path):
    names = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                names.add(line)
    return names


def dynamic_symbols(path, defined):
    """name -> type letter, versions stripped."""
    flag = "--defined-only" if defined else "--undefined-only"
    out = {}
    for line in run("nm", "-D", flag, path).splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        kind, name = parts[-2], parts[-1]
        out[name.split("@")[0]] = kind
    return out


def soname(path):
    m = re.search(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", run("readelf", "-d", path))
    return m.group(1) if m else None


def loaded_libraries(path):
    libs = []
    for line in run("ldd", path).splitlines():
        m = re.search(r"=>\s+(/\S+)", line) or re.match(r"\s*(/\S+)\s+\(", line)
        if m:
            libs.append(m.group(1))
    return libs


def spellings(path):
    """The path and its merged-/usr spellings: the package database knows one of them."""
    real = os.path.realpath(path)
    out = []
    for p in (path, real):
        out += [p, p[len("/usr"):] if p.startswith("/usr/") else "/usr" + p]
    return out


def debian_owned(paths):
    """The paths of which some spelling belongs to an installed Debian package."""
    tries = sorted({s for p in paths for s in spellings(p)})
    r = subprocess.run(["dpkg", "-S"] + tries, capture_output=True, text=True)
    owned = set()
    for line in r.stdout.splitlines():
        if ": " in line:
            owned.add(line.split(": ", 1)[1].strip())
    return {p for p in paths if owned.intersection(spellings(p))}


def marked_names(archive):
    """C names an archive defines with default visibility (global or weak, not undefined)."""
    names = set()
    for line in run("readelf", "-sW", archive).splitlines():
        parts = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(parts) < 8 or not parts[0].endswith(":"):
            continue
        bind, vis, ndx, name = parts[4], parts[5], parts[6], parts[7]
        if bind not in ("GLOBAL", "WEAK") or vis != "DEFAULT" or ndx == "UND":
            continue
        # C++ names (the standard library's templates keep default visibility) and the
        # compiler's and sanitizers' reserved names are not the product's interface.
        if name.startswith("_Z") or name.startswith("__"):
            continue
        names.add(name.split("@")[0])
    return names


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", required=True)
    ap.add_argument("--list", required=True)
    ap.add_argument("--soname", required=True)
    ap.add_argument("--archives", nargs="*", default=[])
    args = ap.parse_args()

    wanted = read_list(args.list)
    errors = []

    exported = dynamic_symbols(args.library, True)
    for name in sorted(set(exported) - wanted):
        errors.append("exported but not listed: %s (%s)" % (name, exported[name]))
    for name in sorted(wanted - set(exported)):
        errors.append("listed but not exported: %s" % name)

    got = soname(args.library)
    if got != args.soname:
        errors.append("SONAME %s, expected %s" % (got, args.soname))

    libs = loaded_libraries(args.library)
    provided = set()
    owned = debian_owned(libs)
    for lib in libs:
        if lib not in owned:
            errors.append("loads %s, which no Debian package installed" % lib)
        provided.update(dynamic_symbols(lib, True))
    for name, kind in sorted(dynamic_symbols(args.library, False).items()):
        if kind in ("w", "v"):
            continue
        if name not in provided:
            errors.append("undefined and given by no loaded library: %s" % name)

    marked = set()
    for archive in args.archives:
        marked |= marked_names(archive)
    if args.archives:
        for name in sorted(marked - wanted):
            errors.append("marked for export but not listed: %s" % name)
        for name in sorted(wanted - marked):
            errors.append("listed but not marked for export: %s" % name)

    for e in errors:
        print(e)
    if errors:
        return 1
    print("%d names exported, SONAME %s, %d undefined names from %d Debian libraries"
          % (len(exported), got, len(dynamic_symbols(args.library, False)), len(libs)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
