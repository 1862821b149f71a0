#!/usr/bin/python3
"""Compiles every public header alone, as a host would include it.

  check_headers.py --cc CC --cxx CXX --include DIR [--c HEADER...]

Each DIR/kyz/*.h is included by a file of one line and compiled as C++11 with DIR as the only
include path, warnings as errors; the headers named with --c (the C interface) are compiled as C99
as well. Prints the compiler's complaint for each header that fails and exits 1.
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile

FLAGS = ["-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-pedantic-errors"]


def compile_alone(compiler, std, lang, include, header, work):
    src = os.path.join(work, "use_%s.%s" % (os.path.basename(header)[:-2], lang))
    with open(src, "w", encoding="utf-8") as f:
        # The typedef keeps a header of macros alone from being an empty unit, which C forbids.
        f.write('#include "kyz/%s"\ntypedef int kyz_header_used;\n' % os.path.basename(header))
    r = subprocess.run([compiler, "-std=" + std] + FLAGS + ["-I", include, src], capture_output=True, text=True)
    return r.returncode == 0, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--c", nargs="*", default=[])
    args = ap.parse_args()
    headers = sorted(glob.glob(os.path.join(args.include, "kyz", "*.h")))
    if not headers:
        print("no headers under %s/kyz" % args.include)
        return 1
    missing = [c for c in args.c if not os.path.exists(os.path.join(args.include, "kyz", c))]
    failed = ["no C header %s" % c for c in missing]
    with tempfile.TemporaryDirectory() as work:
        for header in headers:
            runs = [(args.cxx, "c++11", "cpp")]
            if os.path.basename(header) in args.c:
                runs.append((args.cc, "c99", "c"))
            for compiler, std, lang in runs:
                ok, err = compile_alone(compiler, std, lang, args.include, header, work)
                if not ok:
                    failed.append("%s as %s:\n%s" % (os.path.basename(header), std, err))
    for f in failed:
        print(f)
    if failed:
        return 1
    print("%d headers compile alone (%d also as C99)" % (len(headers), len(args.c)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
