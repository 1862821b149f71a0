#!/usr/bin/python3
"""Keeps docs/events.md in step with the public headers.

  check_events_doc.py --include DIR --page PAGE [--internal HEADER...]

The page's tables list, one row each, `| value | `NAME` | ... |`: under "## Events" the ids of
IZKW_EVENT_ID, under "## Member updates" those of IZKW_ENDPOINT_EVENT_ID, under "## Result codes"
those of IZKW_ERROR_CODE (a code may stand in more than one group). Fails on a name or value that
one side has and the other not, on a value with two names, on a code without its meaning on
either side, and on a result code of the library's own code tables (--internal) that has no
public name. Prints each difference and exits 1.
"""

import argparse
import os
import re
import sys

ENUM_LINE = re.compile(r"^\s*([A-Z][A-Z0-9_]*)\s*=\s*([-+ 0-9]+|0x[0-9A-Fa-f]+)\s*,\s*(?://\s*(.*))?$")
ROW = re.compile(r"^\|\s*(-?[0-9]+|0x[0-9A-Fa-f]+)\s*\|\s*`([A-Z][A-Z0-9_]*)`\s*\|(.*)\|\s*$")
INTERNAL = re.compile(
    r"constexpr\s+int(?:32_t)?\s+(\w+)\s*=\s*(?:static_cast<int>\((0x[0-9A-Fa-f]+)u\)|(-?[0-9]+|0x[0-9A-Fa-f]+)|"
    r"(IZKW_[A-Z0-9_]+))\s*;")

# The names of the library's own tables that hold result codes.
CODE_NAME = re.compile(r"^(AV_ERR_\w+|kFWErr\w+|kPTT(Host|Err)\w+|kErr\w+|kResult\w+|kLoadFail)$")

SECTIONS = {"Events": "IZKW_EVENT_ID", "Member updates": "IZKW_ENDPOINT_EVENT_ID", "Result codes": "IZKW_ERROR_CODE"}


def as_int32(text):
    text = text.strip()
    if re.fullmatch(r"0x[0-9A-Fa-f]+", text):
        v = int(text, 16)
    elif re.fullmatch(r"-?[0-9]+(\s*[-+]\s*[0-9]+)*", text):
        v = sum(int(t.replace(" ", "")) for t in re.findall(r"[-+]?\s*[0-9]+", text))
    else:
        raise ValueError(text)
    return v - (1 << 32) if v >= (1 << 31) else v


def parse_enums(paths, problems):
    """{enum name: [(name, value, meaning or None)]} of the enums in the headers."""
    enums = {}
    for path in paths:
        if not os.path.exists(path):
            problems.append("no header %s" % path)
            continue
        current = None
        for no, line in enumerate(open(path, encoding="utf-8"), 1):
            m = re.match(r"^\s*enum\s+(\w+)", line)
            if m:
                current = m.group(1)
                enums.setdefault(current, [])
                continue
            if current and line.strip().startswith("}"):
                current = None
                continue
            if not current:
                continue
            m = ENUM_LINE.match(line)
            if m:
                enums[current].append((m.group(1), as_int32(m.group(2)), (m.group(3) or "").strip() or None))
            elif re.match(r"^\s*[A-Z][A-Z0-9_]*\s*=", line):
                problems.append("%s:%d: an enumerator this check cannot read: %s" % (path, no, line.strip()))
    return enums


def parse_page(path, problems):
    """{enum name: [(name, value, meaning)]} of the page's rows, by section."""
    rows = {e: [] for e in SECTIONS.values()}
    section = None
    for no, line in enumerate(open(path, encoding="utf-8"), 1):
        m = re.match(r"^##\s+(.*?)\s*$", line)
        if m:
            section = SECTIONS.get(m.group(1))
            continue
        m = ROW.match(line)
        if not m:
            continue
        if section is None:
            problems.append("%s:%d: a row outside the Events, Member updates and Result codes sections" % (path, no))
            continue
        cells = [c.strip() for c in m.group(3).split("|")]
        rows[section].append((m.group(2), as_int32(m.group(1)), cells[0] if cells else ""))
    return rows


def compare(enum, declared, listed, need_meaning, problems):
    names = {}
    for name, value, meaning in declared:
        if name in names:
            problems.append("%s: %s declared twice" % (enum, name))
        names[name] = value
        if need_meaning and not meaning:
            problems.append("%s: %s (%d) has no meaning in its header" % (enum, name, value))
    by_value = {}
    for name, value in names.items():
        if value in by_value:
            problems.append("%s: %d has two names, %s and %s" % (enum, value, by_value[value], name))
        by_value[value] = name
    seen = set()
    for name, value, meaning in listed:
        if name not in names:
            problems.append("page: %s (%d) is not in %s" % (name, value, enum))
        elif names[name] != value:
            problems.append("page: %s is %d, its header says %d" % (name, value, names[name]))
        if not meaning:
            problems.append("page: %s (%d) has no meaning on the page" % (name, value))
        seen.add(name)
    for name in sorted(set(names) - seen, key=lambda n: names[n]):
        problems.append("page: %s (%d) of %s is missing" % (name, names[name], enum))


def check_internal(paths, codes, problems):
    public = {value for _, value, _ in codes}
    by_name = {name: value for name, value, _ in codes}
    count = 0
    for path in paths:
        for m in INTERNAL.finditer(open(path, encoding="utf-8").read()):
            name = m.group(1)
            if not CODE_NAME.match(name):
                continue
            if m.group(4):
                if m.group(4) not in by_name:
                    problems.append("%s: %s refers to %s, which has no public value" % (path, name, m.group(4)))
                continue
            value = as_int32(m.group(2) or m.group(3))
            count += 1
            if value not in public:
                problems.append("%s: %s (%d) has no public name" % (os.path.basename(path), name, value))
    return count


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--include", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--internal", nargs="*", default=[])
    args = ap.parse_args()
    problems = []
    headers = [os.path.join(args.include, "kyz", h) for h in ("kyz_result_codes.h", "kyz_types.h")]
    enums = parse_enums(headers, problems)
    rows = parse_page(args.page, problems)
    for enum in SECTIONS.values():
        if not enums.get(enum):
            problems.append("no enum %s in %s" % (enum, ", ".join(headers)))
            continue
        compare(enum, enums[enum], rows[enum], enum == "IZKW_ERROR_CODE", problems)
    internal = check_internal(args.internal, enums.get("IZKW_ERROR_CODE", []), problems)
    for p in problems:
        print(p)
    if problems:
        return 1
    print("%d events, %d member updates and %d result codes on the page; %d library codes named"
          % tuple([len(enums[e]) for e in SECTIONS.values()] + [internal]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
