#!/usr/bin/python3
"""The README's host loop is kyz_demo_host's own, so that what a reader copies compiles.

  check_readme_loop.py README.md tools/demo/host/kyz_demo_host.cpp

Takes the lines between "// host loop begin" and "// host loop end" in the host's source, without
their common indentation, and exits 1 unless the README holds them, in order, as one block.
"""

import sys
import textwrap


def host_loop(source):
    lines = open(source, encoding="utf-8").read().splitlines()
    begin = next(i for i, l in enumerate(lines) if l.strip() == "// host loop begin")
    end = next(i for i, l in enumerate(lines) if l.strip() == "// host loop end")
    return textwrap.dedent("\n".join(lines[begin + 1:end])).splitlines()


def main():
    readme, source = sys.argv[1], sys.argv[2]
    loop = host_loop(source)
    text = open(readme, encoding="utf-8").read().splitlines()
    for start in range(len(text) - len(loop) + 1):
        if text[start:start + len(loop)] == loop:
            return 0
    print("README.md does not show the host loop of %s as it stands:" % source)
    print("\n".join(loop))
    return 1


if __name__ == "__main__":
    sys.exit(main())
