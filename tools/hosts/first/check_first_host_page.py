#!/usr/bin/python3
"""docs/first-host.md quotes kyz_first_host as it stands, so that what a reader copies builds.

  check_first_host_page.py PAGE first_host.cpp CMakeLists.txt

The program's sections run from a line "// page: NAME" to the next "// page end". The page's
```cpp blocks must be those sections (without their common indentation), every one, in order, and
its ```cmake block the CMakeLists.txt. Exits 1 and prints what differs otherwise.
"""

import re
import sys
import textwrap


def sections(source):
    out, current = [], None
    for line in open(source, encoding="utf-8").read().splitlines():
        m = re.match(r"^\s*// page: (\w+)$", line)
        if m:
            current = (m.group(1), [])
        elif line.strip() == "// page end" and current:
            out.append((current[0], textwrap.dedent("\n".join(current[1])).strip("\n")))
            current = None
        elif current is not None:
            current[1].append(line)
    return out


def blocks(page, language):
    text = open(page, encoding="utf-8").read()
    return [b.strip("\n") for b in re.findall(r"^```" + language + r"\n(.*?)^```$", text, re.S | re.M)]


def main():
    page, source, cmake = sys.argv[1:4]
    wanted = sections(source)
    shown = blocks(page, "cpp")
    problems = []
    if not wanted:
        problems.append("%s has no '// page: NAME' sections" % source)
    for i, (name, code) in enumerate(wanted):
        if i >= len(shown):
            problems.append("the page does not show the section %r:\n%s" % (name, code))
        elif shown[i] != code:
            problems.append("the page's cpp block %d is not the section %r as it stands:\n%s" % (i + 1, name, code))
    if len(shown) > len(wanted):
        problems.append("the page shows %d cpp blocks that are no section of %s" % (len(shown) - len(wanted), source))
    project = open(cmake, encoding="utf-8").read().strip("\n")
    if project not in blocks(page, "cmake"):
        problems.append("the page does not show %s as it stands:\n%s" % (cmake, project))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
