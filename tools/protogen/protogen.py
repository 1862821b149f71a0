#!/usr/bin/python3
"""Writes the message classes and the matching .proto files from the schema files.

One folder of schema files describes one package (format: README.md beside this script); a
package may be split over several files by topic. For each package named on the command line (by
its folder or by any of its schema files) it writes, below --out:
  <dir>/<name>_messages.h, <dir>/<name>_messages.cpp   the C++ classes over the table-driven base
  <dir>/<name>.proto                                   the same package as a proto2 file
where <name> is the last part of the folder <dir>.
--registry FILE additionally writes a C++ list of every class and enum field, for the tests.
--proto-only with --package PKG writes only the .proto files, with the package renamed (for a
second implementation of the same schema that must not clash with ours).
"""

import argparse
import os
import re
import sys

SCALARS = {
    # name: (type code, C++ member type)
    "double": (1, "double"),
    "float": (2, "float"),
    "int64": (3, "int64_t"),
    "uint64": (4, "uint64_t"),
    "int32": (5, "int32_t"),
    "fixed64": (6, "uint64_t"),
    "fixed32": (7, "uint32_t"),
    "bool": (8, "bool"),
    "string": (9, None),
    "bytes": (12, None),
    "uint32": (13, "uint32_t"),
    "sfixed32": (15, "int32_t"),
    "sfixed64": (16, "int64_t"),
    "sint32": (17, "int32_t"),
    "sint64": (18, "int64_t"),
}
CODE_MESSAGE = 11
CODE_ENUM = 14
# An enum-typed field whose enumeration is not known: any 32-bit value, int32 in the .proto (the
# same varint on the wire).
BARE_ENUM = "enum"
INTEGER_CODES = (3, 4, 5, 6, 7, 13, 14, 15, 16, 17, 18)
MAX_FIELDS = 128
MAX_FIELD_NUMBER = (1 << 29) - 1

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t char32_t class
compl const constexpr const_cast continue decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new noexcept
not not_eq nullptr operator or or_eq private protected public register reinterpret_cast return short
signed sizeof static static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
NULL
""".split())


class SchemaError(Exception):
    pass


class Field:
    def __init__(self, number, name, type_name, repeated, required, default, line):
        self.number = number
        self.name = name
        self.type_name = type_name
        self.repeated = repeated
        self.required = required
        self.default = default  # text of default=VALUE, or None
        self.line = line
        self.code = None       # type code
        self.target = None     # Message or Enum for message and enum fields
        self.index = None      # table position, also has-bit index

    @property
    def cpp_name(self):
        return self.name + "_" if self.name in CPP_KEYWORDS else self.name


class Message:
    def __init__(self, package, name, line):
        self.package = package
        self.name = name
        self.line = line
        self.fields = []

    @property
    def full_name(self):
        return self.package.name + "." + self.name

    @property
    def cpp_type(self):
        return "::" + self.package.cpp_namespace + "::" + self.name


class Enum:
    def __init__(self, package, name, ranges, line):
        self.package = package
        self.name = name
        self.ranges = ranges   # list of (low, high), inclusive
        self.line = line

    def values(self):
        out = []
        for low, high in self.ranges:
            out.extend(range(low, high + 1))
        return out


class Package:
    def __init__(self, path, rel, files):
        self.path = path             # the package's folder
        self.rel = rel               # that folder relative to its root, e.g. putinfo
        self.files = files           # its schema files relative to the root, in reading order
        self.name = None
        self.imports = []            # Package objects
        self.messages = []
        self.enums = []
        self.by_name = {}

    @property
    def cpp_namespace(self):
        return "::".join(self.name.split("."))

    @property
    def stem(self):
        return self.rel + "/" + os.path.basename(self.rel)

    @property
    def source_text(self):
        return self.files[0] if len(self.files) == 1 else self.rel + "/*.schema"


def parse_int(text, where):
    try:
        return int(text, 0)
    except ValueError:
        raise SchemaError("%s: not a number: %r" % (where, text))


def parse_range(text, where):
    if ".." in text:
        low, high = text.split("..", 1)
        low, high = parse_int(low, where), parse_int(high, where)
        if high < low:
            raise SchemaError("%s: empty range %s" % (where, text))
        return low, high
    value = parse_int(text, where)
    return value, value


class Loader:
    def __init__(self, roots):
        self.roots = roots
        self.packages = {}   # rel -> Package
        self.by_package_name = {}

    @staticmethod
    def package_folder(rel):
        """The package folder a command-line or import name stands for: a folder, or a schema file in it."""
        rel = rel.rstrip("/")
        return os.path.dirname(rel) if rel.endswith(".schema") else rel

    def find(self, folder):
        for root in self.roots:
            path = os.path.join(root, folder)
            if os.path.isdir(path):
                files = sorted(f for f in os.listdir(path) if f.endswith(".schema"))
                if files:
                    return path, [folder + "/" + f for f in files]
        raise SchemaError("no schema files for %s under %s" % (folder, ", ".join(self.roots)))

    def load(self, rel, stack=()):
        folder = self.package_folder(rel)
        if folder in self.packages:
            return self.packages[folder]
        if folder in stack:
            raise SchemaError("import cycle through %s" % folder)
        path, files = self.find(folder)
        pkg = Package(path, folder, files)
        for file_rel in files:
            self.read_file(pkg, os.path.join(path, os.path.basename(file_rel)), stack + (folder,))
        other = self.by_package_name.get(pkg.name)
        if other:
            raise SchemaError("%s: package %s already defined by %s" % (path, pkg.name, other.path))
        self.by_package_name[pkg.name] = pkg
        self.packages[folder] = pkg
        self.resolve(pkg)
        return pkg

    def read_file(self, pkg, path, stack):
        """Adds one schema file of the package. Every file names the package; types declared in one
        file may be used in the others."""
        name = None
        current = None
        with open(path, encoding="utf-8") as f:
            for lineno, raw in enumerate(f, 1):
                where = "%s:%d" % (path, lineno)
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                words = line.split()
                key = words[0]
                if key == "package":
                    if name or len(words) != 2:
                        raise SchemaError("%s: one 'package NAME' line per schema" % where)
                    if not re.fullmatch(r"[a-z_][a-z0-9_]*(\.[a-z_][a-z0-9_]*)*", words[1]):
                        raise SchemaError("%s: bad package name %s" % (where, words[1]))
                    if pkg.name and words[1] != pkg.name:
                        raise SchemaError("%s: package %s, but the folder's other files say %s"
                                          % (where, words[1], pkg.name))
                    name = pkg.name = words[1]
                elif name is None:
                    raise SchemaError("%s: the 'package NAME' line comes first" % where)
                elif key == "import":
                    if len(words) != 2:
                        raise SchemaError("%s: import takes one schema path or package folder" % where)
                    if self.package_folder(words[1]) == pkg.rel:
                        raise SchemaError("%s: a package does not import itself" % where)
                    imported = self.load(words[1], stack)
                    if imported not in pkg.imports:
                        pkg.imports.append(imported)
                elif key == "enum":
                    if len(words) < 3:
                        raise SchemaError("%s: enum NAME VALUES..." % where)
                    ranges = [parse_range(w, where) for w in words[2:]]
                    self.declare(pkg, Enum(pkg, words[1], ranges, where), where)
                    current = None
                elif key == "message":
                    if len(words) != 2:
                        raise SchemaError("%s: message NAME" % where)
                    current = Message(pkg, words[1], where)
                    self.declare(pkg, current, where)
                elif key[0].isdigit():
                    if current is None:
                        raise SchemaError("%s: field outside a message" % where)
                    self.parse_fields(current, words, where)
                else:
                    raise SchemaError("%s: unknown line %r" % (where, line))
        if not name:
            raise SchemaError("%s: no package line" % path)

    def declare(self, pkg, item, where):
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", item.name):
            raise SchemaError("%s: bad name %s" % (where, item.name))
        if item.name in pkg.by_name:
            raise SchemaError("%s: %s declared twice" % (where, item.name))
        pkg.by_name[item.name] = item
        (pkg.enums if isinstance(item, Enum) else pkg.messages).append(item)

    def parse_fields(self, msg, words, where):
        if len(words) < 3:
            raise SchemaError("%s: NUMBER NAME TYPE [repeated|required] [default=VALUE]" % where)
        low, high = parse_range(words[0], where)
        flags, default = [], None
        for flag in words[3:]:
            if flag.startswith("default="):
                if default is not None:
                    raise SchemaError("%s: two defaults" % where)
                default = flag[len("default="):]
            elif flag in ("repeated", "required"):
                flags.append(flag)
            else:
                raise SchemaError("%s: unknown flag %s" % (where, flag))
        if default is not None and "repeated" in flags:
            raise SchemaError("%s: a repeated field has no default" % where)
        if "repeated" in flags and "required" in flags:
            raise SchemaError("%s: a field is repeated or required, not both" % where)
        if low != high and "{n}" not in words[1]:
            raise SchemaError("%s: a field range needs {n} in its name" % where)
        for number in range(low, high + 1):
            name = words[1].replace("{n}", str(number))
            msg.fields.append(Field(number, name, words[2], "repeated" in flags, "required" in flags, default,
                                    where))

    def check_default(self, f):
        """The default of a scalar field, as a Python value: what its getter gives while absent."""
        if f.code == 8:
            if f.default not in ("true", "false"):
                raise SchemaError("%s: a bool default is true or false" % f.line)
            return f.default == "true"
        if f.code not in INTEGER_CODES:
            raise SchemaError("%s: defaults are for integer, enum and bool fields" % f.line)
        value = parse_int(f.default, f.line)
        signed = f.code in (3, 5, 14, 15, 16, 17, 18)
        bits = 64 if f.code in (3, 4, 6, 16, 18) else 32
        low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
        if not low <= value <= high:
            raise SchemaError("%s: default %s does not fit %s" % (f.line, f.default, f.type_name))
        if isinstance(f.target, Enum) and value not in f.target.values():
            raise SchemaError("%s: default %s is not a value of %s" % (f.line, f.default, f.target.name))
        return value

    def lookup(self, pkg, type_name, where):
        if "." in type_name:
            package_name, _, short = type_name.rpartition(".")
            target = self.by_package_name.get(package_name)
            if target is None or (target is not pkg and target not in pkg.imports):
                raise SchemaError("%s: package %s is not imported" % (where, package_name))
        else:
            target, short = pkg, type_name
        item = target.by_name.get(short)
        if item is None:
            raise SchemaError("%s: unknown type %s" % (where, type_name))
        return item

    def resolve(self, pkg):
        for msg in pkg.messages:
            if len(msg.fields) > MAX_FIELDS:
                raise SchemaError("%s: %s has more than %d fields" % (msg.line, msg.name, MAX_FIELDS))
            numbers, names = set(), set()
            for i, f in enumerate(msg.fields):
                f.index = i
                if not (1 <= f.number <= MAX_FIELD_NUMBER) or 19000 <= f.number <= 19999:
                    raise SchemaError("%s: field number %d not allowed" % (f.line, f.number))
                if not re.fullmatch(r"[a-z_][a-z0-9_]*", f.name):
                    raise SchemaError("%s: field names are lower snake case: %s" % (f.line, f.name))
                if f.number in numbers or f.name in names:
                    raise SchemaError("%s: field %d %s defined twice" % (f.line, f.number, f.name))
                if f.name == msg.name:
                    raise SchemaError("%s: field %s has its message's name" % (f.line, f.name))
                numbers.add(f.number)
                names.add(f.name)
                if f.type_name in SCALARS:
                    f.code = SCALARS[f.type_name][0]
                elif f.type_name == BARE_ENUM:
                    f.code = CODE_ENUM
                else:
                    f.target = self.lookup(pkg, f.type_name, f.line)
                    f.code = CODE_ENUM if isinstance(f.target, Enum) else CODE_MESSAGE
                if f.default is not None:
                    f.default_value = self.check_default(f)
            accessors = set()
            for f in msg.fields:
                for a in accessor_names(f):
                    if a in accessors:
                        raise SchemaError("%s: accessor %s of %s clashes" % (f.line, a, msg.name))
                    accessors.add(a)


def accessor_names(f):
    n = f.cpp_name
    names = {n, "mutable_" + n, "set_" + n, "clear_" + n}
    names.add(n + "_size" if f.repeated else "has_" + n)
    if f.repeated:
        names.add("add_" + n)
    return names


# ---- C++ ----

def has_required_below(msg, memo, stack=()):
    if msg in memo:
        return memo[msg]
    if msg in stack:
        return False
    result = any(f.required for f in msg.fields)
    for f in msg.fields:
        if f.code == CODE_MESSAGE and has_required_below(f.target, memo, stack + (msg,)):
            result = True
    memo[msg] = result
    return result


def emit_order(pkg):
    """Messages of the package, each after the ones it holds. A singular sub-message is allocated
    by its parent's constructor, so singular fields may not form a cycle; repeated ones may."""
    order, state = [], {}

    def visit(msg, chain):
        if state.get(msg) == "done":
            return
        if state.get(msg) == "busy":
            raise SchemaError("%s: singular message fields form a cycle (%s); make one of them "
                              "repeated" % (msg.line, " -> ".join(m.name for m in chain + [msg])))
        state[msg] = "busy"
        for f in msg.fields:
            if f.code == CODE_MESSAGE and f.target.package is pkg and not f.repeated:
                visit(f.target, chain + [msg])
        for f in msg.fields:
            if f.code == CODE_MESSAGE and f.target.package is pkg and f.repeated:
                if state.get(f.target) is None:
                    visit(f.target, chain + [msg])
        state[msg] = "done"
        order.append(msg)

    for msg in pkg.messages:
        visit(msg, [])
    return order


def member_type(f):
    if f.code == CODE_MESSAGE:
        t = f.target.cpp_type
        return ("::nskyz::av::internal::RepeatedPtrField<%s>" % t) if f.repeated else t + "*"
    if f.code in (9, 12):
        return "::nskyz::av::internal::RepeatedPtrField<std::string>" if f.repeated else "std::string*"
    t = value_type(f)
    return ("::google::protobuf::RepeatedField<%s>" % t) if f.repeated else t


def value_type(f):
    if f.code == CODE_ENUM:
        return "int32_t"
    return SCALARS[f.type_name][1]


def accessors(f):
    n, m, i = f.cpp_name, f.cpp_name + "_", f.index
    out = []
    if not f.repeated:
        out.append("bool has_%s() const { return HasBitAt(%d); }" % (n, i))
        if f.code == CODE_MESSAGE:
            t = f.target.cpp_type
            out.append("const %s& %s() const { return *%s; }" % (t, n, m))
            out.append("%s* mutable_%s() { SetBitAt(%d); if (!%s) %s = new %s(); return %s; }" % (t, n, i, m, m, t, m))
        elif f.code in (9, 12):
            out.append("const std::string& %s() const { return *%s; }" % (n, m))
            out.append("std::string* mutable_%s() { SetBitAt(%d); return ::nskyz::av::MutableStringMember(&%s); }"
                       % (n, i, m))
            out.append("void set_%s(const std::string& value) { mutable_%s()->assign(value); }" % (n, n))
            out.append("void set_%s(const void* data, size_t size) { mutable_%s()->assign(static_cast<const char*>(data), size); }"
                       % (n, n))
        else:
            t = value_type(f)
            if f.default is None:
                out.append("%s %s() const { return %s; }" % (t, n, m))
            else:
                out.append("static constexpr %s kDefault_%s = %s;" % (t, n, cpp_literal(f, f.default_value)))
                out.append("%s %s() const { return HasBitAt(%d) ? %s : kDefault_%s; }" % (t, n, i, m, n))
            out.append("void set_%s(%s value) { %s = value; SetBitAt(%d); }" % (n, t, m, i))
        return out
    out.append("int %s_size() const { return %s.size(); }" % (n, m))
    out.append("void clear_%s() { %s.Clear(); }" % (n, m))
    out.append("const %s& %s() const { return %s; }" % (member_type(f), n, m))
    out.append("%s* mutable_%s() { return &%s; }" % (member_type(f), n, m))
    if f.code == CODE_MESSAGE or f.code in (9, 12):
        t = f.target.cpp_type if f.code == CODE_MESSAGE else "std::string"
        out.append("const %s& %s(int index) const { return %s.Get(index); }" % (t, n, m))
        out.append("%s* mutable_%s(int index) { return %s.Mutable(index); }" % (t, n, m))
        out.append("%s* add_%s() { return %s.Add(); }" % (t, n, m))
        if f.code != CODE_MESSAGE:
            out.append("void add_%s(const std::string& value) { %s.Add()->assign(value); }" % (n, m))
    else:
        t = value_type(f)
        out.append("%s %s(int index) const { return %s.Get(index); }" % (t, n, m))
        out.append("void set_%s(int index, %s value) { %s.Set(index, value); }" % (n, t, m))
        out.append("void add_%s(%s value) { %s.Add(value); }" % (n, t, m))
    return out


def cpp_literal(f, value):
    if f.code == 8:
        return "true" if value else "false"
    if value < 0:
        # The lowest value has no literal of its own.
        return "(%d - 1)" % (value + 1) if value == -(1 << 63) or value == -(1 << 31) else str(value)
    suffix = {4: "ull", 6: "ull", 3: "ll", 16: "ll", 18: "ll", 13: "u", 7: "u"}.get(f.code, "")
    return "%d%s" % (value, suffix)


def header_path(pkg):
    return pkg.stem + "_messages.h"


def write_header(pkg, prefix, source_rel):
    L = []
    L.append("// Generated by tools/protogen from %s; edit the schema, not this file." % source_rel)
    L.append("// Threads: a message is used by one thread at a time (see protocol/base/message_lite.h).")
    L.append("#pragma once")
    L.append("")
    L.append("#include <cstddef>")
    L.append("#include <cstdint>")
    L.append("#include <string>")
    L.append("")
    L.append('#include "protocol/base/message_lite.h"')
    for imp in pkg.imports:
        L.append('#include "%s/%s"' % (prefix, header_path(imp)))
    L.append("")
    L.append("namespace %s {" % pkg.cpp_namespace)
    L.append("")
    for e in pkg.enums:
        L.append("enum %s : int32_t {};" % e.name)
        L.append("bool %s_IsValid(int value);" % e.name)
    if pkg.enums:
        L.append("")
    for msg in pkg.messages:
        L.append("class %s;" % msg.name)
    L.append("")
    for msg in emit_order(pkg):
        c = msg.name
        L.append("class %s final : public ::nskyz::av::MessageLite {" % c)
        L.append(" public:")
        L.append("  %s();" % c)
        L.append("  ~%s() override;" % c)
        L.append("  const ::nskyz::av::FieldInfo* GetFieldInfoArray(int* count) const override;")
        L.append("  std::string GetTypeName() const override;")
        L.append("  %s* New() const override;" % c)
        L.append("  bool IsInitialized() const override;")
        L.append("  int GetCachedSize() const override { return _cached_size_; }")
        L.append("  void SetCachedSize(int size) { _cached_size_ = size; }")
        L.append("  void SharedCtor();")
        for f in msg.fields:
            L.append("")
            L.append("  // %d %s %s%s" % (f.number, f.name, f.type_name,
                                          " repeated" if f.repeated else " required" if f.required else ""))
            for a in accessors(f):
                L.append("  " + a)
        if msg.fields:
            L.append("")
            L.append(" private:")
            L.append("  static const ::nskyz::av::FieldInfo kFieldInfo[%d];" % len(msg.fields))
            for f in msg.fields:
                L.append("  %s %s_;" % (member_type(f), f.cpp_name))
        L.append("};")
        L.append("")
    L.append("}  // namespace %s" % pkg.cpp_namespace)
    return "\n".join(L) + "\n"


def enum_test(e):
    terms = []
    for low, high in e.ranges:
        terms.append("value == %d" % low if low == high else "(value >= %d && value <= %d)" % (low, high))
    return " ||\n         ".join(terms)


def write_source(pkg, prefix, source_rel):
    memo = {}
    L = []
    L.append("// Generated by tools/protogen from %s; edit the schema, not this file." % source_rel)
    L.append('#include "%s/%s"' % (prefix, header_path(pkg)))
    L.append("")
    L.append("// The tables take member offsets of these polymorphic classes; g++ and clang lay them out")
    L.append("// predictably (single non-virtual base), which is all offsetof needs here.")
    L.append('#pragma GCC diagnostic ignored "-Winvalid-offsetof"')
    L.append("")
    L.append("namespace %s {" % pkg.cpp_namespace)
    L.append("")
    for e in pkg.enums:
        L.append("bool %s_IsValid(int value) {" % e.name)
        L.append("  return %s;" % enum_test(e))
        L.append("}")
        L.append("")
    for msg in pkg.messages:
        c = msg.name
        if msg.fields:
            L.append("const ::nskyz::av::FieldInfo %s::kFieldInfo[%d] = {" % (c, len(msg.fields)))
            for f in msg.fields:
                rep = 1 if f.repeated else 0
                L.append("    {%d, offsetof(%s, %s_), %d, %d, ::nskyz::av::FieldKindOf(%d, %d), "
                         "::nskyz::av::TagSizeOf(%d)}," % (f.number, c, f.cpp_name, f.code, rep, f.code, rep,
                                                           f.number))
            L.append("};")
        L.append("%s::%s() { SharedCtor(); }" % (c, c))
        L.append("%s::~%s() { SharedDtor(); }" % (c, c))
        L.append("void %s::SharedCtor() {" % c)
        L.append("  _cached_size_ = 0;")
        L.append("  _has_bits_[0] = _has_bits_[1] = _has_bits_[2] = _has_bits_[3] = 0;")
        for f in msg.fields:
            if f.repeated:
                continue
            if f.code == CODE_MESSAGE:
                L.append("  %s_ = new %s();" % (f.cpp_name, f.target.cpp_type))
            elif f.code in (9, 12):
                L.append("  %s_ = const_cast<std::string*>(&::nskyz::av::internal::kEmptyString);" % f.cpp_name)
            elif f.code == 8:
                L.append("  %s_ = false;" % f.cpp_name)
            else:
                L.append("  %s_ = 0;" % f.cpp_name)
        L.append("}")
        L.append("const ::nskyz::av::FieldInfo* %s::GetFieldInfoArray(int* count) const {" % c)
        if msg.fields:
            L.append("  *count = %d;" % len(msg.fields))
            L.append("  return kFieldInfo;")
        else:
            L.append("  *count = 0;")
            L.append("  return nullptr;")
        L.append("}")
        L.append('std::string %s::GetTypeName() const { return "%s"; }' % (c, msg.full_name))
        L.append("%s* %s::New() const { return new %s(); }" % (c, c, c))
        L.append("bool %s::IsInitialized() const {" % c)
        if has_required_below(msg, memo):
            words = {}
            for f in msg.fields:
                if f.required:
                    words[f.index // 32] = words.get(f.index // 32, 0) | (1 << (f.index % 32))
            for w, mask in sorted(words.items()):
                L.append("  if ((_has_bits_[%d] & 0x%08xu) != 0x%08xu) return false;" % (w, mask, mask))
            for f in msg.fields:
                if f.code != CODE_MESSAGE or not has_required_below(f.target, memo):
                    continue
                if f.repeated:
                    L.append("  for (int i = 0; i < %s_.size(); ++i) {" % f.cpp_name)
                    L.append("    if (!%s_.Get(i).IsInitialized()) return false;" % f.cpp_name)
                    L.append("  }")
                else:
                    L.append("  if (HasBitAt(%d) && !%s_->IsInitialized()) return false;" % (f.index, f.cpp_name))
        L.append("  return true;")
        L.append("}")
        L.append("")
    L.append("}  // namespace %s" % pkg.cpp_namespace)
    return "\n".join(L) + "\n"


# ---- .proto ----

def enum_value_name(e, v):
    return "%s_%s" % (e.name, ("M%d" % -v) if v < 0 else str(v))


def write_proto(pkg, package_override, source_rel):
    def qualify(item):
        if item.package is pkg:
            return item.name
        name = item.package.name
        if package_override:
            name = package_override + "." + name
        return "." + name + "." + item.name

    L = []
    L.append("// Generated by tools/protogen from %s; edit the schema, not this file." % source_rel)
    L.append('syntax = "proto2";')
    L.append("")
    L.append("package %s;" % ((package_override + "." + pkg.name) if package_override else pkg.name))
    L.append("option optimize_for = LITE_RUNTIME;")
    L.append("")
    for imp in pkg.imports:
        L.append('import "%s.proto";' % imp.stem)
    if pkg.imports:
        L.append("")
    for e in pkg.enums:
        L.append("enum %s {" % e.name)
        for v in e.values():
            L.append("  %s = %d;" % (enum_value_name(e, v), v))
        L.append("}")
        L.append("")
    for msg in pkg.messages:
        L.append("message %s {" % msg.name)
        for f in msg.fields:
            label = "repeated" if f.repeated else "required" if f.required else "optional"
            t = qualify(f.target) if f.target else "int32" if f.type_name == BARE_ENUM else f.type_name
            option = ""
            if f.default is not None:
                if f.code == 8:
                    text = "true" if f.default_value else "false"
                elif isinstance(f.target, Enum):
                    text = enum_value_name(f.target, f.default_value)
                else:
                    text = str(f.default_value)
                option = " [default = %s]" % text
            L.append("  %s %s %s = %d%s;" % (label, t, f.name, f.number, option))
        L.append("}")
        L.append("")
    return "\n".join(L)


# ---- test registry ----

def write_registry(packages, prefix_of):
    L = ["// Generated by tools/protogen: every generated class and enum field, for the tests.",
         '#include "protocol/base/message_lite.h"']
    for pkg in packages:
        L.append('#include "%s/%s"' % (prefix_of[pkg], header_path(pkg)))
    L.append("")
    L.append('#include "protocol/support/generated_registry.h"')
    L.append("")
    L.append("namespace kyz_test {")
    L.append("")
    L.append("const GeneratedClass kGeneratedClasses[] = {")
    count = 0
    for pkg in packages:
        for msg in pkg.messages:
            L.append('    {"%s", []() -> ::nskyz::av::MessageLite* { return new %s(); }},' % (msg.full_name, msg.cpp_type))
            count += 1
    L.append("};")
    L.append("const int kGeneratedClassCount = %d;" % count)
    L.append("")
    L.append("// An enum field without a known enumeration takes any value.")
    L.append("inline bool AnyEnumValue(int) { return true; }")
    L.append("")
    L.append("const GeneratedEnumField kGeneratedEnumFields[] = {")
    enum_count = 0
    for pkg in packages:
        for msg in pkg.messages:
            for f in msg.fields:
                if f.code != CODE_ENUM:
                    continue
                if f.target is None:
                    L.append('    {"%s", %d, &AnyEnumValue},' % (msg.full_name, f.number))
                else:
                    L.append('    {"%s", %d, &::%s::%s_IsValid},' % (msg.full_name, f.number,
                                                                   f.target.package.cpp_namespace, f.target.name))
                enum_count += 1
    if enum_count == 0:
        L.append("    {nullptr, 0, nullptr},")
    L.append("};")
    L.append("const int kGeneratedEnumFieldCount = %d;" % enum_count)
    L.append("")
    L.append("}  // namespace kyz_test")
    return "\n".join(L) + "\n"


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", action="append", required=True, help="folder the schema paths are relative to")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--include-prefix", default="protocol",
                    help="include path of the output folder, as seen from the include root")
    ap.add_argument("--import-prefix", action="append", default=[],
                    help="ROOT=PREFIX: include prefix of the headers of schemas under another root")
    ap.add_argument("--registry", help="also write the test registry of all given schemas here")
    ap.add_argument("--registry-only", action="store_true", help="write only the registry")
    ap.add_argument("--proto-only", action="store_true")
    ap.add_argument("--package", help="with --proto-only: put every package below this one")
    ap.add_argument("schemas", nargs="+", help="package folders or schema files, relative to a --root")
    args = ap.parse_args(argv)

    roots = [os.path.abspath(r) for r in args.root]
    prefixes = {roots[0]: args.include_prefix}
    for item in args.import_prefix:
        root, _, prefix = item.partition("=")
        prefixes[os.path.abspath(root)] = prefix
    loader = Loader(roots)
    try:
        packages = []
        for rel in args.schemas:
            pkg = loader.load(rel)
            if pkg not in packages:
                packages.append(pkg)
    except SchemaError as e:
        print("protogen: %s" % e, file=sys.stderr)
        return 1

    def prefix_of(pkg):
        for root, prefix in prefixes.items():
            if pkg.path.startswith(root + os.sep):
                return prefix
        return args.include_prefix

    for pkg in ([] if args.registry_only else packages):
        try:
            proto = write_proto(pkg, args.package if args.proto_only else None, pkg.source_text)
            write_if_changed(os.path.join(args.out, pkg.stem + ".proto"), proto)
            if args.proto_only:
                continue
            # Imports keep their own include prefix.
            header = write_header(pkg, args.include_prefix, pkg.source_text)
            for imp in pkg.imports:
                header = header.replace('#include "%s/%s"' % (args.include_prefix, header_path(imp)),
                                        '#include "%s/%s"' % (prefix_of(imp), header_path(imp)))
            write_if_changed(os.path.join(args.out, header_path(pkg)), header)
            write_if_changed(os.path.join(args.out, pkg.stem + "_messages.cpp"),
                             write_source(pkg, args.include_prefix, pkg.source_text))
        except SchemaError as e:
            print("protogen: %s" % e, file=sys.stderr)
            return 1
    if args.registry:
        all_packages = list(loader.packages.values())
        write_if_changed(args.registry, write_registry(all_packages, {p: prefix_of(p) for p in all_packages}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
