#!/usr/bin/python3
"""Holds docs/architecture.md to the tree: every thread the code names, every top-level folder of
src/, platform/ and tools/, and every service of the test service must stand on the page, and
every backticked path, file name and `Class::Member` the page names must exist.

  check_architecture.py --root DIR [--page docs/architecture.md]

Thread names are read from the product's sources (src/, platform/, tools/):
- the first argument of `new CXPTaskIO(...)`, `XPTaskCreate(...)`, a `CXPTaskIO` variable's or
  `make_unique<CXPTaskIO>`'s;
- the second argument of `pthread_setname_np(...)`;
- constants `k...TaskName` / `k...ThreadName` (this covers the shared task table, whose rows
  name the constants of its header).
An argument that is a string literal is the name; one that names such a constant is resolved;
anything else (a name made at run time) is left out. A thread name must stand on the page in
double quotes ("sdk_task_default"); a folder as its path (`src/report`, `tools/testservice/voice`).
Exit status 0 when all hold; otherwise every missing item is printed and the status is 1.
"""

import argparse
import os
import re
import sys

SOURCE_TOPS = ("src", "platform", "tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".cc", ".cpp", ".c")
PATH_PREFIXES = ("src/", "platform/", "tools/", "tests/", "include/", "scripts/", "cmake/", "bench/",
                 "fuzz/", "docs/")

STRING = r'"((?:[^"\\\n]|\\.)*)"'
CONSTANT_DEF = re.compile(r'\b(k\w*(?:Task|Thread)Name)\s*(?:\[\s*\])?\s*=\s*' + STRING)
# `new CXPTaskIO(n, ...)`, `XPTaskCreate(n, ...)`, `CXPTaskIO task(n, ...)`, `std::make_unique<CXPTaskIO>(n, ...)`.
TASK_CALL = re.compile(r'\b(?:CXPTaskIO|XPTaskCreate)(?:\s*>|\s+\w+)?\s*[({]\s*([^,(){}]+?)\s*,')
SETNAME_CALL = re.compile(r'\bpthread_setname_np\s*\(\s*[^,()]+(?:\([^()]*\))?\s*,\s*([^()]+?(?:\([^()]*\))?)\s*\)')
BACKTICKED = re.compile(r'`([^`\n]+)`')


def strip_comments(text):
    """Drops // and /* */ comments, keeping string literals (a name in a comment is no name)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append(" ")
            i = n if j < 0 else j + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


_SOURCES = {}


def sources(root):
    """(path, text without comments) of every product source; read once per root."""
    if root not in _SOURCES:
        _SOURCES[root] = list(_read_sources(root))
    return _SOURCES[root]


def _read_sources(root):
    for top in SOURCE_TOPS:
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        yield os.path.relpath(path, root), strip_comments(f.read())


def thread_names(root):
    """{name: first place it is given}, and the arguments that could not be resolved."""
    texts = list(sources(root))
    constants = {}  # one identifier may be defined in several classes (`kTaskName`)
    for path, text in texts:
        for m in CONSTANT_DEF.finditer(text):
            constants.setdefault(m.group(1), []).append((m.group(2), path))
    names = {}
    unresolved = []

    def take(argument, path):
        argument = argument.strip()
        literal = re.fullmatch(STRING, argument)
        if literal:
            names.setdefault(literal.group(1), path)
            return
        # `kName`, `Class::kName`, `std::string(kName).substr(0, 15).c_str()`-like forms name a constant.
        stem = os.path.splitext(path)[0]
        for ident in re.findall(r'\b(k\w*(?:Task|Thread)Name)\b', argument):
            if ident in constants:
                # The definition beside the call (its own header) when there is one.
                own = [v for v, p in constants[ident] if os.path.splitext(p)[0] == stem]
                names.setdefault((own or [constants[ident][0][0]])[0], path)
                return
        unresolved.append((path, argument))

    for path, text in texts:
        for m in TASK_CALL.finditer(text):
            take(m.group(1), path)
        for m in SETNAME_CALL.finditer(text):
            take(m.group(1), path)
    for definitions in constants.values():
        for value, path in definitions:
            names.setdefault(value, path)
    return names, unresolved


def folders(root):
    """Paths of the top-level folders of src/, platform/, tools/ and of the test service's services."""
    out = []
    for top in SOURCE_TOPS + ("tools/testservice",):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if os.path.isdir(os.path.join(base, name)) and not name.startswith("."):
                out.append(top + "/" + name)
    return out


def missing_paths(root, page):
    """Backticked texts that look like paths of the tree and do not exist."""
    out = []
    for m in BACKTICKED.finditer(page):
        token = m.group(1).strip()
        if not token.startswith(PATH_PREFIXES) or re.search(r'[<>*{} ]', token):
            continue
        if not os.path.exists(os.path.join(root, token.rstrip("/"))):
            out.append(token)
    return sorted(set(out))


FILE_NAME = re.compile(r'[\w.-]+\.(?:h|cpp|py|proto|schema|cmake|txt)')
QUALIFIED = re.compile(r'(\w+)::(\w+)(?:\(\))?')


def missing_names(root, page):
    """Backticked bare file names (`fw_topo.cpp`) no file of the tree carries, and `Class::Member`
    names whose parts the sources never spell."""
    basenames = set()
    for top in SOURCE_TOPS + ("tests", "include", "cmake", "scripts", "bench", "fuzz"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            basenames.update(files)
    words = set()
    for _, text in sources(root):
        words.update(re.findall(r'\w+', text))
    out = []
    for m in BACKTICKED.finditer(page):
        token = m.group(1).strip()
        if FILE_NAME.fullmatch(token) and token not in basenames:
            out.append(token)
        q = QUALIFIED.fullmatch(token)
        if q and not (q.group(1) in words and q.group(2) in words):
            out.append(token)
    return sorted(set(out))


def check(root, page_path):
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    problems = []
    names, _ = thread_names(root)
    for name in sorted(names):
        if '"' + name + '"' not in page:
            problems.append('thread "%s" (%s) is not on the page' % (name, names[name]))
    for folder in folders(root):
        if not re.search(re.escape(folder) + r'(?![\w.-])', page):
            problems.append("folder %s is not on the page" % folder)
    for token in missing_paths(root, page) + missing_names(root, page):
        problems.append("the page names %s, which does not exist" % token)
    return problems, names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--page", default=None)
    parser.add_argument("--list", action="store_true", help="print the thread names found")
    args = parser.parse_args()
    page = args.page or os.path.join(args.root, "docs", "architecture.md")
    problems, names = check(args.root, page)
    if args.list:
        for name in sorted(names):
            print('"%s" %s' % (name, names[name]))
    if not names:
        problems.append("no thread names found under %s: the scan is broken" % args.root)
    for p in problems:
        print("%s: %s" % (os.path.relpath(page, args.root), p))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
