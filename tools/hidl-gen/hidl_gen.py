#!/usr/bin/env python3
"""Generates the C++ interface library of one package from its .hal files.

Reads the package's types.hal and interface files (package, import, enum : base, struct,
interface { method(args) [generates (results)]; }, scalar types, vec<T>, string, interfaces as
arguments) and writes, under --out:

  <package path>/<version>/types.h, hwtypes.h           types and their marshalling
  <package path>/<version>/I<Name>.h, BnHwI<Name>.h, BpHwI<Name>.h
  src/<package>/types.cpp, I<Name>All.cpp               descriptors, proxies, stubs

With --hashes, the package's current.txt (lines "<sha256> <package>@<version>::<name>") gives
the hashes that getHashChain answers with; a listed file whose SHA-256 differs is refused, since a
released interface must never change. An interface without a line has a hash of zeros.

Files whose content did not change are left untouched, so the build does not redo them.
Standard library only.
"""

import argparse
import hashlib
import os
import re
import sys

SCALARS = {
    "bool": ("bool", 4),
    "int8_t": ("int8_t", 4),
    "uint8_t": ("uint8_t", 4),
    "int16_t": ("int16_t", 4),
    "uint16_t": ("uint16_t", 4),
    "int32_t": ("int32_t", 4),
    "uint32_t": ("uint32_t", 4),
    "int64_t": ("int64_t", 8),
    "uint64_t": ("uint64_t", 8),
    "float": ("float", 4),
    "double": ("double", 8),
}
INTEGER_RANGES = {
    "int8_t": (-(1 << 7), (1 << 7) - 1),
    "uint8_t": (0, (1 << 8) - 1),
    "int16_t": (-(1 << 15), (1 << 15) - 1),
    "uint16_t": (0, (1 << 16) - 1),
    "int32_t": (-(1 << 31), (1 << 31) - 1),
    "uint32_t": (0, (1 << 32) - 1),
    "int64_t": (-(1 << 63), (1 << 63) - 1),
    "uint64_t": (0, (1 << 64) - 1),
}
BYTE_SCALARS = ("int8_t", "uint8_t")
# Element types held as 32-bit words in memory as on the wire: their vectors travel as one block.
WORD_SCALARS = ("int32_t", "uint32_t", "float")
NS_HW = "::android::hardware"


class HalError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Parsing

TOKEN_RE = re.compile(
    r"\s+|//[^\n]*|/\*.*?\*/|(?P<tok>[A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)*"
    r"(?:@[0-9]+\.[0-9]+)?(?:::[A-Za-z_][A-Za-z0-9_]*)?|-?0[xX][0-9A-Fa-f]+|-?[0-9]+|[{}();:,<>=])",
    re.S)


def tokenize(text, path):
    tokens = []
    pos = 0
    line = 1
    while pos < len(text):
        match = TOKEN_RE.match(text, pos)
        if not match:
            raise HalError("%s:%d: unexpected character %r" % (path, line, text[pos]))
        if match.group("tok") is not None:
            tokens.append((match.group("tok"), line))
        line += text.count("\n", pos, match.end())
        pos = match.end()
    return tokens


class Type:
    """kind: scalar, string, vec, enum, struct, interface."""

    def __init__(self, kind, name=None, element=None):
        self.kind = kind
        self.name = name
        self.element = element


class Parser:
    def __init__(self, tokens, path):
        self.tokens = tokens
        self.pos = 0
        self.path = path

    def peek(self):
        return self.tokens[self.pos][0] if self.pos < len(self.tokens) else None

    def fail(self, message):
        line = self.tokens[min(self.pos, len(self.tokens) - 1)][1] if self.tokens else 0
        raise HalError("%s:%d: %s" % (self.path, line, message))

    def take(self, expected=None):
        if self.pos >= len(self.tokens):
            self.fail("unexpected end of file")
        token = self.tokens[self.pos][0]
        if expected is not None and token != expected:
            self.fail("expected %r, found %r" % (expected, token))
        self.pos += 1
        return token

    def name(self):
        token = self.take()
        if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", token):
            self.fail("expected a name, found %r" % token)
        return token

    def type_ref(self):
        token = self.take()
        if token == "vec":
            self.take("<")
            element = self.type_ref()
            self.take(">")
            return Type("vec", element=element)
        if token in SCALARS:
            return Type("scalar", name=token)
        if token == "string":
            return Type("string")
        if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", token):
            self.fail("unsupported type %r" % token)
        return Type("named", name=token)


class Package:
    def __init__(self):
        self.name = None
        self.version = None
        self.enums = []       # (name, base, [(enumerator, value)])
        self.structs = []     # (name, [(field, Type)])
        self.interfaces = []  # (name, [(method, [(arg, Type)], [(result, Type)] or None)])
        self.kinds = {}       # type name -> enum / struct / interface


def parse_file(path, package):
    with open(path, encoding="utf-8") as handle:
        parser = Parser(tokenize(handle.read(), path), path)
    parser.take("package")
    full = parser.take()
    parser.take(";")
    match = re.match(r"^([A-Za-z_][A-Za-z0-9_.]*)@([0-9]+)\.([0-9]+)$", full)
    if not match:
        parser.fail("bad package name %r" % full)
    if package.name is None:
        package.name, package.version = match.group(1), (int(match.group(2)), int(match.group(3)))
    elif (package.name, package.version) != (match.group(1),
                                             (int(match.group(2)), int(match.group(3)))):
        parser.fail("all files must belong to one package")
    while parser.peek() == "import":
        parser.take()
        imported = parser.take()
        parser.take(";")
        if "@" in imported or "." in imported:
            parser.fail("only imports from the same package are supported: %r" % imported)
    while parser.peek() is not None:
        keyword = parser.take()
        if keyword == "enum":
            parse_enum(parser, package)
        elif keyword == "struct":
            parse_struct(parser, package)
        elif keyword == "interface":
            parse_interface(parser, package)
        else:
            parser.fail("unexpected %r" % keyword)


def declare(parser, package, name, kind):
    if name in package.kinds or name in SCALARS:
        parser.fail("%s is declared twice" % name)
    package.kinds[name] = kind


def parse_enum(parser, package):
    name = parser.name()
    parser.take(":")
    base = parser.take()
    if base not in INTEGER_RANGES:
        parser.fail("enum %s needs an integer base type" % name)
    declare(parser, package, name, "enum")
    parser.take("{")
    values = []
    next_value = 0
    seen = set()
    while parser.peek() != "}":
        enumerator = parser.name()
        if enumerator in seen:
            parser.fail("enumerator %s is declared twice" % enumerator)
        seen.add(enumerator)
        if parser.peek() == "=":
            parser.take()
            literal = parser.take()
            try:
                value = int(literal, 0)
            except ValueError:
                parser.fail("enumerator values must be integer literals, found %r" % literal)
        else:
            value = next_value
        low, high = INTEGER_RANGES[base]
        if not low <= value <= high:
            parser.fail("%s.%s = %d does not fit %s" % (name, enumerator, value, base))
        values.append((enumerator, value))
        next_value = value + 1
        if parser.peek() == ",":
            parser.take()
        elif parser.peek() != "}":
            parser.fail("expected ',' or '}'")
    parser.take("}")
    parser.take(";")
    package.enums.append((name, base, values))


def parse_struct(parser, package):
    name = parser.name()
    declare(parser, package, name, "struct")
    parser.take("{")
    fields = []
    while parser.peek() != "}":
        field_type = parser.type_ref()
        field = parser.name()
        parser.take(";")
        fields.append((field, field_type))
    parser.take("}")
    parser.take(";")
    package.structs.append((name, fields))


def parse_arguments(parser):
    parser.take("(")
    arguments = []
    while parser.peek() != ")":
        argument_type = parser.type_ref()
        arguments.append((parser.name(), argument_type))
        if parser.peek() == ",":
            parser.take()
    parser.take(")")
    return arguments


def parse_interface(parser, package):
    name = parser.name()
    if parser.peek() == "extends":
        parser.take()
        base = parser.take()
        if base not in ("IBase", "android.hidl.base@1.0::IBase"):
            parser.fail("interfaces may only extend the base interface")
    declare(parser, package, name, "interface")
    parser.take("{")
    methods = []
    while parser.peek() != "}":
        if parser.peek() == "oneway":
            parser.fail("one-way methods are not supported")
        method = parser.name()
        arguments = parse_arguments(parser)
        results = []
        if parser.peek() == "generates":
            parser.take()
            results = parse_arguments(parser)
        parser.take(";")
        if method in [m[0] for m in methods]:
            parser.fail("method %s is declared twice" % method)
        methods.append((method, arguments, results))
    parser.take("}")
    parser.take(";")
    package.interfaces.append((name, methods))


def resolve(package):
    def fix(t, where):
        if t.kind == "vec":
            fix(t.element, where)
        elif t.kind == "named":
            if t.name not in package.kinds:
                raise HalError("%s: unknown type %s" % (where, t.name))
            t.kind = package.kinds[t.name]

    for name, fields in package.structs:
        for field, t in fields:
            fix(t, "%s.%s" % (name, field))
    for name, methods in package.interfaces:
        for method, arguments, results in methods:
            for argument, t in arguments + results:
                fix(t, "%s.%s" % (name, method))
    # A struct may hold itself only through a vec.
    fields_of = dict(package.structs)

    def check(name, path):
        if name in path:
            raise HalError("struct %s contains itself" % name)
        for _, t in fields_of[name]:
            if t.kind == "struct":
                check(t.name, path + (name,))
    for name, _ in package.structs:
        check(name, ())
    enum_bases = {name: base for name, base, _ in package.enums}
    return enum_bases


# ---------------------------------------------------------------------------------------------
# C++ generation


def read_hashes(path):
    """The hashes of a current.txt: fully qualified name -> hex digest."""
    hashes = {}
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, start=1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            match = re.match(r"^([0-9a-f]{64})\s+(\S+@[0-9]+\.[0-9]+::[A-Za-z_][A-Za-z0-9_]*)$", line)
            if not match:
                raise HalError("%s:%d: expected '<sha256> <package>@<version>::<name>'"
                               % (path, number))
            hashes[match.group(2)] = match.group(1)
    return hashes


def check_frozen(paths, fqname, hashes, hashes_path):
    """Refuses a file whose current hash differs from its recorded one."""
    for path in paths:
        name = "%s::%s" % (fqname, os.path.splitext(os.path.basename(path))[0])
        if name not in hashes:
            continue
        with open(path, "rb") as handle:
            actual = hashlib.sha256(handle.read()).hexdigest()
        if actual != hashes[name]:
            raise HalError("%s has hash %s, but %s records %s for the released %s: a released "
                           "interface is never changed; add a new minor version instead"
                           % (path, actual, hashes_path, hashes[name], name))


class Gen:
    def __init__(self, package, enum_bases, hashes=None):
        self.package = package
        self.enum_bases = enum_bases
        self.hashes = hashes or {}
        self.struct_fields = dict(package.structs)
        self.namespace = package.name.split(".") + ["V%d_%d" % package.version]
        self.fqname = "%s@%d.%d" % ((package.name,) + package.version)
        self.include_dir = "/".join(package.name.split(".")) + "/%d.%d" % package.version

    def include(self, header):
        return "#include <%s/%s>" % (self.include_dir, header)

    def ns_open(self):
        return "".join("namespace %s {\n" % part for part in self.namespace)

    def ns_close(self):
        return "".join("}  // namespace %s\n" % part for part in reversed(self.namespace))

    # Types -------------------------------------------------------------------------------------

    def cpp(self, t):
        if t.kind == "scalar":
            return SCALARS[t.name][0]
        if t.kind == "string":
            return NS_HW + "::hidl_string"
        if t.kind == "vec":
            return "%s::hidl_vec<%s>" % (NS_HW, self.cpp(t.element))
        if t.kind == "interface":
            return "::android::sp<%s>" % t.name
        return t.name

    def by_value(self, t):
        return t.kind in ("scalar", "enum")

    def param(self, t, name):
        if self.by_value(t):
            return "%s %s" % (self.cpp(t), name)
        return "const %s& %s" % (self.cpp(t), name)

    def min_size(self, t, seen=()):
        """The fewest bytes a value of t takes on the wire."""
        if t.kind == "scalar":
            return SCALARS[t.name][1]
        if t.kind == "enum":
            return SCALARS[self.enum_bases[t.name]][1]
        if t.kind == "struct":
            if t.name in seen:
                raise HalError("struct %s contains itself" % t.name)
            return sum(self.min_size(f, seen + (t.name,)) for _, f in self.struct_fields[t.name])
        return 4

    def is_word(self, t):
        """Whether values of t are 32-bit words in memory, laid out as on the wire."""
        if t.kind == "scalar":
            return t.name in WORD_SCALARS
        if t.kind == "enum":
            return self.enum_bases[t.name] in WORD_SCALARS
        return False

    # Marshalling: each statement list leaves the first error in _hidl_err and stops there.

    def write(self, t, expr, parcel, depth=0):
        p = parcel
        if t.kind == "scalar":
            name = t.name
            if name == "bool":
                return ["_hidl_err = %s.writeBool(%s);" % (p, expr)]
            if name in ("int64_t", "uint64_t"):
                return ["_hidl_err = %s.writeInt64(static_cast<int64_t>(%s));" % (p, expr)]
            if name == "float":
                return ["{", "    int32_t _hidl_word;",
                        "    memcpy(&_hidl_word, &%s, sizeof(_hidl_word));" % expr,
                        "    _hidl_err = %s.writeInt32(_hidl_word);" % p, "}"]
            if name == "double":
                return ["{", "    int64_t _hidl_word;",
                        "    memcpy(&_hidl_word, &%s, sizeof(_hidl_word));" % expr,
                        "    _hidl_err = %s.writeInt64(_hidl_word);" % p, "}"]
            return ["_hidl_err = %s.writeInt32(static_cast<int32_t>(%s));" % (p, expr)]
        if t.kind == "enum":
            base = Type("scalar", name=self.enum_bases[t.name])
            return self.write(base, "static_cast<%s>(%s)" % (base.name, expr), parcel, depth)
        if t.kind == "string":
            return ["_hidl_err = %s.writeString(%s);" % (p, expr)]
        if t.kind == "struct":
            return ["_hidl_err = writeEmbeddedToParcel(%s, %s);" % (expr, p)]
        if t.kind == "interface":
            return ["_hidl_err = %s.writeInterface(%s, &BnHw%s::transact);" % (
                p, expr, t.name[1:] if t.name.startswith("I") else t.name)]
        # vec
        element = t.element
        lines = ["_hidl_err = %s.writeUint32(static_cast<uint32_t>(%s.size()));" % (p, expr)]
        if element.kind == "scalar" and element.name in BYTE_SCALARS:
            lines += ["if (_hidl_err == ::android::OK) {",
                      "    _hidl_err = %s.writeBytes(%s.data(), %s.size());" % (p, expr, expr),
                      "}"]
            return lines
        if self.is_word(element):
            lines += ["if (_hidl_err == ::android::OK) {",
                      "    _hidl_err = %s.writeInt32Array(reinterpret_cast<const int32_t*>(%s.data()), %s.size());"
                      % (p, expr, expr),
                      "}"]
            return lines
        index = "_hidl_i%d" % depth
        lines.append("for (size_t %s = 0; _hidl_err == ::android::OK && %s < %s.size(); ++%s) {"
                     % (index, index, expr, index))
        lines += ["    " + line for line in
                  self.write(element, "%s[%s]" % (expr, index), parcel, depth + 1)]
        lines.append("}")
        return lines

    def read(self, t, target, parcel, depth=0):
        p = parcel
        if t.kind == "scalar":
            name = t.name
            if name == "bool":
                return ["_hidl_err = %s.readBool(&%s);" % (p, target)]
            if name in ("int32_t", "uint32_t"):
                method = "readInt32" if name == "int32_t" else "readUint32"
                return ["_hidl_err = %s.%s(&%s);" % (p, method, target)]
            if name in ("int64_t", "uint64_t"):
                method = "readInt64" if name == "int64_t" else "readUint64"
                return ["_hidl_err = %s.%s(&%s);" % (p, method, target)]
            if name in ("float", "double"):
                word = "int32_t" if name == "float" else "int64_t"
                method = "readInt32" if name == "float" else "readInt64"
                return ["{", "    %s _hidl_word = 0;" % word,
                        "    _hidl_err = %s.%s(&_hidl_word);" % (p, method),
                        "    memcpy(&%s, &_hidl_word, sizeof(_hidl_word));" % target, "}"]
            return ["{", "    int32_t _hidl_word = 0;",
                    "    _hidl_err = %s.readInt32(&_hidl_word);" % p,
                    "    %s = static_cast<%s>(_hidl_word);" % (target, name), "}"]
        if t.kind == "enum":
            base = self.enum_bases[t.name]
            lines = ["{", "    %s _hidl_base = 0;" % base]
            lines += ["    " + line for line in
                      self.read(Type("scalar", name=base), "_hidl_base", parcel, depth)]
            lines += ["    %s = static_cast<%s>(_hidl_base);" % (target, t.name), "}"]
            return lines
        if t.kind == "string":
            return ["_hidl_err = %s.readString(&%s);" % (p, target)]
        if t.kind == "struct":
            return ["_hidl_err = readEmbeddedFromParcel(%s, &%s);" % (p, target)]
        if t.kind == "interface":
            short = t.name[1:] if t.name.startswith("I") else t.name
            return ["{",
                    "    ::android::sp<%s::IBase> _hidl_base;" % NS_HW,
                    "    _hidl_err = %s.readInterface(&BpHw%s::create, &_hidl_base);" % (p, short),
                    "    if (_hidl_err == ::android::OK) {",
                    "        %s = %s::castFrom(_hidl_base).withDefault(nullptr);" % (target, t.name),
                    "        if (_hidl_base != nullptr && %s == nullptr) {" % target,
                    "            _hidl_err = ::android::BAD_TYPE;",
                    "        }",
                    "    }",
                    "}"]
        # vec: the count is checked against the bytes left before anything is allocated.
        element = t.element
        count = "_hidl_count%d" % depth
        packed = element.kind == "scalar" and element.name in BYTE_SCALARS
        element_size = 1 if packed else max(1, self.min_size(element))
        lines = ["{", "    uint32_t %s = 0;" % count,
                 "    _hidl_err = %s.readCount(%d, &%s);" % (p, element_size, count)]
        if packed:
            # Refers to the parcel's bytes, which outlive the call or callback that sees them.
            lines += ["    const void* _hidl_bytes = nullptr;",
                      "    if (_hidl_err == ::android::OK) {",
                      "        _hidl_err = %s.readBytes(%s, &_hidl_bytes);" % (p, count),
                      "    }",
                      "    if (_hidl_err == ::android::OK) {",
                      "        %s.setToExternal(const_cast<%s*>(static_cast<const %s*>(_hidl_bytes)), %s);"
                      % (target, element.name, element.name, count),
                      "    }", "}"]
            return lines
        if self.is_word(element):
            # On a little-endian host the words are laid out in the parcel as in memory: the vector
            # refers to them, like byte vectors, instead of allocating a copy per vector. Elsewhere,
            # or should the words not be aligned, they are copied.
            cpp_element = self.cpp(element)
            lines += ["    const void* _hidl_words = nullptr;",
                      "    if (_hidl_err == ::android::OK) {",
                      "        _hidl_err = %s.readBytes(static_cast<size_t>(%s) * sizeof(int32_t), &_hidl_words);"
                      % (p, count),
                      "    }",
                      "    if (_hidl_err == ::android::OK) {",
                      "        if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ &&",
                      "            reinterpret_cast<uintptr_t>(_hidl_words) %% alignof(%s) == 0) {"
                      % cpp_element,
                      "            %s.setToExternal(const_cast<%s*>(static_cast<const %s*>(_hidl_words)), %s);"
                      % (target, cpp_element, cpp_element, count),
                      "        } else {",
                      "            %s.resize(%s);" % (target, count),
                      "            const uint8_t* _hidl_at = static_cast<const uint8_t*>(_hidl_words);",
                      "            for (uint32_t _hidl_w = 0; _hidl_w < %s; ++_hidl_w) {" % count,
                      "                uint32_t _hidl_word;",
                      "                memcpy(&_hidl_word, _hidl_at + _hidl_w * sizeof(_hidl_word), sizeof(_hidl_word));",
                      "                _hidl_word = le32toh(_hidl_word);",
                      "                memcpy(&%s[_hidl_w], &_hidl_word, sizeof(_hidl_word));" % target,
                      "            }",
                      "        }",
                      "    }", "}"]
            return lines
        index = "_hidl_i%d" % depth
        lines += ["    if (_hidl_err == ::android::OK) {",
                  "        %s.resize(%s);" % (target, count),
                  "    }",
                  "    for (uint32_t %s = 0; _hidl_err == ::android::OK && %s < %s; ++%s) {"
                  % (index, index, count, index)]
        lines += ["        " + line for line in
                  self.read(element, "%s[%s]" % (target, index), parcel, depth + 1)]
        lines += ["    }", "}"]
        return lines

    @staticmethod
    def chain(statement_groups, indent):
        """Runs each group only while no error occurred."""
        out = []
        for group in statement_groups:
            out.append(indent + "if (_hidl_err == ::android::OK) {")
            out += [indent + "    " + line for line in group]
            out.append(indent + "}")
        return out

    # types.h / hwtypes.h / types.cpp -----------------------------------------------------------

    def types_h(self):
        out = ["#pragma once", "", "// Generated from types.hal; do not edit.", "",
               "#include <stdint.h>", "",
               '#include "platform/hidl/HidlSupport.h"', "", self.ns_open()]
        for name, base, values in self.package.enums:
            out.append("enum class %s : %s {" % (name, base))
            for enumerator, value in values:
                out.append("    %s = %s," % (enumerator, self.enum_literal(base, value)))
            out += ["};", ""]
        for name, fields in self.package.structs:
            out.append("struct %s final {" % name)
            for field, t in fields:
                out.append("    %s %s{};" % (self.cpp(t), field))
            out += ["};", ""]
            comparisons = " &&\n           ".join(
                "lhs.%s == rhs.%s" % (f, f) for f, _ in fields) or "true"
            out += ["inline bool operator==(const %s& lhs, const %s& rhs) {" % (name, name),
                    "    return %s;" % comparisons, "}", "",
                    "inline bool operator!=(const %s& lhs, const %s& rhs) {" % (name, name),
                    "    return !(lhs == rhs);", "}", ""]
        out.append(self.ns_close())
        return "\n".join(out)

    @staticmethod
    def enum_literal(base, value):
        if base in ("int64_t",) and value == INTEGER_RANGES[base][0]:
            return "INT64_MIN"
        if base == "int32_t" and value == INTEGER_RANGES[base][0]:
            return "INT32_MIN"
        if value < 0:
            return str(value)
        suffix = {"uint32_t": "u", "uint64_t": "ull", "int64_t": "ll"}.get(base, "")
        return "0x%X%s" % (value, suffix) if value > 9 else "%d%s" % (value, suffix)

    def hwtypes_h(self):
        out = ["#pragma once", "", "// Generated from types.hal; do not edit.", "",
               '#include "platform/hidl/Parcel.h"', self.include("types.h"), "",
               self.ns_open()]
        for name, _ in self.package.structs:
            out += ["::android::status_t writeEmbeddedToParcel(const %s& obj, %s::Parcel& parcel);"
                    % (name, NS_HW),
                    "::android::status_t readEmbeddedFromParcel(%s::Parcel& parcel, %s* obj);"
                    % (NS_HW, name), ""]
        out.append(self.ns_close())
        return "\n".join(out)

    def interface_includes(self, types):
        names = set()

        def visit(t):
            if t.kind == "vec":
                visit(t.element)
            elif t.kind == "interface":
                names.add(t.name)
        for t in types:
            visit(t)
        return sorted(names)

    def types_cpp(self):
        struct_types = [t for _, fields in self.package.structs for _, t in fields]
        interfaces = self.interface_includes(struct_types)
        out = ["// Generated from types.hal; do not edit.", "",
               "#include <endian.h>", "#include <stdint.h>", "#include <string.h>", "", self.include("hwtypes.h")]
        for name in interfaces:
            short = name[1:] if name.startswith("I") else name
            out += [self.include("BnHw%s.h" % short), self.include("BpHw%s.h" % short)]
        out += ["", self.ns_open()]
        for name, fields in self.package.structs:
            out += ["::android::status_t writeEmbeddedToParcel(const %s& obj, %s::Parcel& parcel) {"
                    % (name, NS_HW),
                    "    ::android::status_t _hidl_err = ::android::OK;"]
            out += self.chain([self.write(t, "obj.%s" % f, "parcel") for f, t in fields], "    ")
            out += ["    return _hidl_err;", "}", "",
                    "::android::status_t readEmbeddedFromParcel(%s::Parcel& parcel, %s* obj) {"
                    % (NS_HW, name),
                    "    ::android::status_t _hidl_err = ::android::OK;"]
            out += self.chain([self.read(t, "obj->%s" % f, "parcel") for f, t in fields], "    ")
            out += ["    return _hidl_err;", "}", ""]
        out.append(self.ns_close())
        return "\n".join(out)

    # Interfaces --------------------------------------------------------------------------------

    @staticmethod
    def has_callback(results):
        if len(results) > 1:
            return True
        return len(results) == 1 and results[0][1].kind not in ("scalar", "enum", "interface")

    def return_type(self, results):
        if not results or self.has_callback(results):
            return NS_HW + "::Return<void>"
        return "%s::Return<%s>" % (NS_HW, self.cpp(results[0][1]))

    def signature(self, name, method, arguments, results, qualified=None):
        params = [self.param(t, a) for a, t in arguments]
        if self.has_callback(results):
            params.append("%s_cb _hidl_cb" % method)
        prefix = (qualified + "::") if qualified else ""
        return "%s %s%s(%s)" % (self.return_type(results), prefix, method, ", ".join(params))

    def async_signature(self, method, arguments, qualified=None):
        """The form of a method without results that does not wait for the call to end."""
        params = [self.param(t, a) for a, t in arguments]
        params += ["int32_t _hidl_timeoutMs", "%s::AsyncCallDone _hidl_done" % NS_HW]
        prefix = (qualified + "::") if qualified else ""
        return "void %s%sAsync(%s)" % (prefix, method, ", ".join(params))

    def encoded_signature(self, method, arguments, qualified=None):
        """The form of a method with a callback whose implementation writes the results itself."""
        params = [self.param(t, a) for a, t in arguments]
        params.append("%s::Parcel* _hidl_reply" % NS_HW)
        prefix = (qualified + "::") if qualified else ""
        return "::android::status_t %s%sEncoded(%s)" % (prefix, method, ", ".join(params))

    def interface_h(self, name, methods):
        all_types = [t for _, a, r in methods for _, t in a + r]
        out = ["#pragma once", "", "// Generated from %s.hal; do not edit." % name, "",
               "#include <stdint.h>", "", "#include <functional>", "#include <string>", "",
               "#include <utils/Errors.h>", "#include <utils/RefBase.h>", "",
               '#include "platform/hidl/HidlSupport.h"', '#include "platform/hidl/IBase.h"',
               '#include "platform/hidl/Parcel.h"', self.include("types.h")]
        for other in self.interface_includes(all_types):
            if other != name:
                out.append(self.include("%s.h" % other))
        out += ["", self.ns_open(), "struct %s;" % name, "",
                "struct %s : public %s::IBase {" % (name, NS_HW),
                "    static const char* descriptor;",
                "    // The SHA-256 of %s.hal as released; zeros while it is not." % name,
                "    static const %s::hidl_array<uint8_t, 32> hash;" % NS_HW, "",
                "    // The transaction code of each method: its position in the interface, from 1.",
                "    enum class TransactionCode : uint32_t {"]
        out += ["        %s = %d," % (method, code)
                for code, (method, _, _) in enumerate(methods, start=1)]
        out += ["    };", "",
                "    bool isRemote() const override { return false; }", ""]
        for method, arguments, results in methods:
            if self.has_callback(results):
                params = [self.param(t, r) for r, t in results]
                out.append("    using %s_cb = std::function<void(%s)>;" % (method, ", ".join(params)))
            out.append("    virtual %s = 0;" % self.signature(name, method, arguments, results))
            if self.has_callback(results):
                out += ["    // The results of %s already encoded, for an implementation that keeps them"
                        % method,
                        "    // so: appends them to _hidl_reply exactly as the stub writes the callback's",
                        "    // arguments and returns OK, or returns the error the call then fails with.",
                        "    // The default writes nothing and returns INVALID_OPERATION: the stub then",
                        "    // calls %s. Only calls that arrive over the transport use this form." % method,
                        "    virtual %s;" % self.encoded_signature(method, arguments)]
            if not results:
                out += ["    // Sends %s without waiting for it to end: _hidl_done runs once with its"
                        % method,
                        "    // outcome, on the transport's thread pool for a remote object (a call still",
                        "    // unanswered after _hidl_timeoutMs > 0 closes its connection). A local object",
                        "    // runs the method on the calling thread, then _hidl_done.",
                        "    virtual %s;" % self.async_signature(method, arguments)]
            out.append("")
        out += ["    %s::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;"
                % NS_HW,
                "    %s::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;" % NS_HW,
                "    %s::Return<void> getHashChain(getHashChain_cb _hidl_cb) override;" % NS_HW, "",
                "    // The object as this interface, or null when it is not one.",
                "    static %s::Return<::android::sp<%s>> castFrom(" % (NS_HW, name),
                "            const ::android::sp<%s::IBase>& parent, bool emitError = false);" % NS_HW,
                "    // The instance serviceName of this interface, or null when nobody serves it.",
                "    static ::android::sp<%s> getService(const std::string& serviceName = \"default\","
                % name,
                "                                       bool getStub = false);",
                "    static ::android::sp<%s> tryGetService(const std::string& serviceName = \"default\","
                % name,
                "                                          bool getStub = false);",
                "    __attribute__((warn_unused_result)) ::android::status_t registerAsService(",
                "            const std::string& serviceName = \"default\");",
                "};", "", self.ns_close()]
        return "\n".join(out)

    def short(self, name):
        return name[1:] if name.startswith("I") else name

    def bn_h(self, name, methods):
        short = self.short(name)
        out = ["#pragma once", "", "// Generated from %s.hal; do not edit." % name, "",
               "#include <utils/Errors.h>", "#include <utils/RefBase.h>", "",
               '#include "platform/hidl/Parcel.h"', self.include("%s.h" % name), "",
               self.ns_open(),
               "// Serves the calls that arrive for a local %s." % name,
               "class BnHw%s {" % short, "public:",
               "    static ::android::status_t transact(const ::android::sp<%s::IBase>& object,"
               % NS_HW,
               "                                        uint32_t code, %s::Parcel& data," % NS_HW,
               "                                        %s::Parcel* reply);" % NS_HW, "",
               "private:"]
        for method, _, _ in methods:
            out.append("    static ::android::status_t _hidl_%s(%s* impl, %s::Parcel& data, "
                       "%s::Parcel* reply);" % (method, name, NS_HW, NS_HW))
        out += ["};", "", self.ns_close()]
        return "\n".join(out)

    def bp_h(self, name, methods):
        short = self.short(name)
        out = ["#pragma once", "", "// Generated from %s.hal; do not edit." % name, "",
               '#include "platform/hidl/BpInterface.h"', '#include "platform/hidl/Connection.h"',
               self.include("%s.h" % name), "", self.ns_open(),
               "// Sends the calls of %s to a remote object." % name,
               "class BpHw%s : public %s::BpInterface<%s> {" % (short, NS_HW, name), "public:",
               "    BpHw%s(const ::android::sp<%s::Connection>& connection, uint32_t handle);"
               % (short, NS_HW), "",
               "    static ::android::sp<%s::IBase> create(" % NS_HW,
               "            const ::android::sp<%s::Connection>& connection, uint32_t handle);"
               % NS_HW, ""]
        for method, arguments, results in methods:
            out.append("    %s override;" % self.signature(name, method, arguments, results))
            if not results:
                out.append("    %s override;" % self.async_signature(method, arguments))
        out += ["};", "", self.ns_close()]
        return "\n".join(out)

    def all_cpp(self, name, methods):
        short = self.short(name)
        all_types = [t for _, a, r in methods for _, t in a + r]
        out = ["// Generated from %s.hal; do not edit." % name, "",
               '#define LOG_TAG "%s::%s"' % (self.fqname, name), "",
               "#include <endian.h>", "#include <stdint.h>", "#include <string.h>", "", "#include <utility>", "", "#include <log/log.h>", "",
               '#include "platform/hidl/BnHwBase.h"', '#include "platform/hidl/LogRateLimit.h"',
               '#include "platform/hidl/ServiceManagement.h"',
               self.include("BnHw%s.h" % short), self.include("BpHw%s.h" % short),
               self.include("hwtypes.h")]
        for other in self.interface_includes(all_types):
            if other != name:
                out += [self.include("BnHw%s.h" % self.short(other)),
                        self.include("BpHw%s.h" % self.short(other))]
        out += ["", self.ns_open(),
                'const char* %s::descriptor = "%s::%s";' % (name, self.fqname, name), "",
                "%s::Return<void> %s::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {"
                % (NS_HW, name),
                "    if (_hidl_cb) {", "        _hidl_cb(descriptor);", "    }",
                "    return %s::Void();" % NS_HW, "}", ""]
        out += self.chain_cpp(name)
        out += ["%s::Return<::android::sp<%s>> %s::castFrom(" % (NS_HW, name, name),
                "        const ::android::sp<%s::IBase>& parent, bool /*emitError*/) {" % NS_HW,
                "    return ::android::sp<%s>(dynamic_cast<%s*>(parent.get()));" % (name, name),
                "}", "",
                "::android::sp<%s> %s::getService(const std::string& serviceName, bool getStub) {"
                % (name, name),
                "    return tryGetService(serviceName, getStub);", "}", "",
                "::android::sp<%s> %s::tryGetService(const std::string& serviceName, bool) {"
                % (name, name),
                "    ::android::sp<%s::IBase> base =" % NS_HW,
                "            %s::details::getRawServiceInternal(descriptor, serviceName, "
                "&BpHw%s::create);" % (NS_HW, short),
                "    return castFrom(base).withDefault(nullptr);", "}", "",
                "::android::status_t %s::registerAsService(const std::string& serviceName) {" % name,
                "    return %s::details::registerAsServiceInternal(this, &BnHw%s::transact, "
                "descriptor," % (NS_HW, short),
                "                                                             serviceName);",
                "}", ""]
        for method, arguments, results in methods:
            if not self.has_callback(results):
                continue
            out += ["%s {" % self.encoded_signature(method, arguments, name)]
            out += ["    (void)%s;" % a for a, _ in arguments]
            out += ["    (void)_hidl_reply;", "    return ::android::INVALID_OPERATION;", "}", ""]
        for method, arguments, results in methods:
            if results:
                continue
            out += ["%s {" % self.async_signature(method, arguments, name),
                    "    (void)_hidl_timeoutMs;",
                    "    const %s::Return<void> _hidl_ret = %s(%s);"
                    % (NS_HW, method, ", ".join(a for a, _ in arguments)),
                    "    _hidl_done(_hidl_ret.isOk() ? ::android::OK",
                    "               : _hidl_ret.getStatus().transactionError() != ::android::OK",
                    "                       ? _hidl_ret.getStatus().transactionError()",
                    "                       : ::android::UNKNOWN_ERROR);",
                    "}", ""]
        out += self.proxy_cpp(name, methods)
        out += self.stub_cpp(name, methods)
        out.append(self.ns_close())
        return "\n".join(out)

    def chain_cpp(self, name):
        """hash, interfaceChain and getHashChain: the interface, then the base it extends."""
        digest = self.hashes.get("%s::%s" % (self.fqname, name), "0" * 64)
        octets = ["0x%s" % digest[i:i + 2] for i in range(0, 64, 2)]
        return ["// %s" % digest,
                "const %s::hidl_array<uint8_t, 32> %s::hash = {" % (NS_HW, name),
                "        %s," % ", ".join(octets[:16]),
                "        %s};" % ", ".join(octets[16:]), "",
                "%s::Return<void> %s::interfaceChain(interfaceChain_cb _hidl_cb) {" % (NS_HW, name),
                "    if (_hidl_cb) {",
                "        _hidl_cb({descriptor, %s::IBase::descriptor});" % NS_HW, "    }",
                "    return %s::Void();" % NS_HW, "}", "",
                "%s::Return<void> %s::getHashChain(getHashChain_cb _hidl_cb) {" % (NS_HW, name),
                "    if (_hidl_cb) {",
                "        _hidl_cb({hash, %s::IBase::hash});" % NS_HW, "    }",
                "    return %s::Void();" % NS_HW, "}", ""]

    def proxy_cpp(self, name, methods):
        short = self.short(name)
        cls = "BpHw%s" % short
        out = ["%s::%s(const ::android::sp<%s::Connection>& connection, uint32_t handle)"
               % (cls, cls, NS_HW),
               "    : %s::BpInterface<%s>(connection, handle) {}" % (NS_HW, name), "",
               "::android::sp<%s::IBase> %s::create(" % (NS_HW, cls),
               "        const ::android::sp<%s::Connection>& connection, uint32_t handle) {"
               % NS_HW,
               "    return new %s(connection, handle);" % cls, "}", ""]
        for method, arguments, results in methods:
            callback = self.has_callback(results)
            ret = self.return_type(results)
            out.append("%s {" % self.signature(name, method, arguments, results, cls))
            if callback:
                out += ["    if (_hidl_cb == nullptr) {",
                        '        ALOGE("Null synchronous callback passed.");',
                        "        return %s::Status::fromExceptionCode(%s::Status::EX_ILLEGAL_ARGUMENT);"
                        % (NS_HW, NS_HW), "    }"]
            out += ["    %s::Parcel _hidl_data(connection());" % NS_HW,
                    "    ::android::status_t _hidl_err = _hidl_data.writeInterfaceToken(%s::descriptor);"
                    % name]
            out += self.chain([self.write(t, a, "_hidl_data") for a, t in arguments], "    ")
            out += ["    if (_hidl_err != ::android::OK) {",
                    '        ALOGE("%s: arguments cannot be sent: %%d", _hidl_err);' % method,
                    "        return %s::Status::fromStatusT(_hidl_err);" % NS_HW, "    }",
                    "    %s::Parcel _hidl_reply(connection());" % NS_HW,
                    "    _hidl_err = transact(static_cast<uint32_t>(%s::TransactionCode::%s), "
                    "_hidl_data, &_hidl_reply);" % (name, method),
                    "    if (_hidl_err != ::android::OK) {",
                    "        return %s::Status::fromStatusT(_hidl_err);" % NS_HW, "    }"]
            for r, t in results:
                out.append("    %s _hidl_out_%s{};" % (self.cpp(t), r))
            out += self.chain([self.read(t, "_hidl_out_%s" % r, "_hidl_reply") for r, t in results],
                              "    ")
            out += ["    if (_hidl_err == ::android::OK && _hidl_reply.dataAvail() != 0) {",
                    "        _hidl_err = ::android::BAD_VALUE;", "    }",
                    "    if (_hidl_err != ::android::OK) {",
                    '        ALOGE("%s: malformed reply");' % method,
                    "        return %s::Status::fromStatusT(::android::BAD_VALUE);" % NS_HW, "    }"]
            if callback:
                out += ["    _hidl_cb(%s);" % ", ".join("_hidl_out_%s" % r for r, _ in results),
                        "    return %s::Void();" % NS_HW]
            elif results:
                out.append("    return %s(_hidl_out_%s);" % (ret, results[0][0]))
            else:
                out.append("    return %s::Void();" % NS_HW)
            out += ["}", ""]
            if results:
                continue
            out += ["%s {" % self.async_signature(method, arguments, cls),
                    "    %s::Parcel _hidl_data(connection());" % NS_HW,
                    "    ::android::status_t _hidl_err = _hidl_data.writeInterfaceToken(%s::descriptor);"
                    % name]
            out += self.chain([self.write(t, a, "_hidl_data") for a, t in arguments], "    ")
            out += ["    if (_hidl_err != ::android::OK) {",
                    '        ALOGE("%s: arguments cannot be sent: %%d", _hidl_err);' % method,
                    "        _hidl_done(_hidl_err);", "        return;", "    }",
                    "    transactAsync(static_cast<uint32_t>(%s::TransactionCode::%s), _hidl_data, "
                    "_hidl_timeoutMs," % (name, method),
                    "                  std::move(_hidl_done));", "}", ""]
        return out

    def stub_cpp(self, name, methods):
        short = self.short(name)
        cls = "BnHw%s" % short
        out = ["::android::status_t %s::transact(const ::android::sp<%s::IBase>& object, "
               "uint32_t code," % (cls, NS_HW),
               "                                    %s::Parcel& data, %s::Parcel* reply) {"
               % (NS_HW, NS_HW),
               "    // Registration and export take the object as this interface only.",
               "    %s* impl = static_cast<%s*>(object.get());" % (name, name),
               "    switch (code) {"]
        for method, _, _ in methods:
            out += ["        case static_cast<uint32_t>(%s::TransactionCode::%s):" % (name, method),
                    "            return _hidl_%s(impl, data, reply);" % method]
        out += ["        default:",
                "            return %s::BnHwBase::transact(object, code, data, reply);" % NS_HW,
                "    }", "}", ""]
        for method, arguments, results in methods:
            callback = self.has_callback(results)
            out += ["::android::status_t %s::_hidl_%s(%s* impl, %s::Parcel& data, "
                    "%s::Parcel* reply) {" % (cls, method, name, NS_HW, NS_HW),
                    "    if (!data.enforceInterface(%s::descriptor)) {" % name,
                    '        ALOGE_LIMITED("%s: wrong interface descriptor");' % method,
                    "        return ::android::BAD_TYPE;", "    }",
                    "    ::android::status_t _hidl_err = ::android::OK;"]
            for a, t in arguments:
                out.append("    %s %s{};" % (self.cpp(t), a))
            out += self.chain([self.read(t, a, "data") for a, t in arguments], "    ")
            out += ["    if (_hidl_err == ::android::OK && data.dataAvail() != 0) {",
                    "        _hidl_err = ::android::BAD_VALUE;", "    }",
                    "    if (_hidl_err != ::android::OK) {",
                    '        ALOGE_LIMITED("%s: malformed arguments");' % method,
                    "        return _hidl_err == ::android::BAD_TYPE ? _hidl_err : ::android::BAD_VALUE;",
                    "    }"]
            call_args = [a for a, _ in arguments]
            if callback:
                params = [self.param(t, "_hidl_out_%s" % r) for r, t in results]
                out += ["    {",
                        "        const ::android::status_t _hidl_encoded = impl->%sEncoded(%s);"
                        % (method, ", ".join(call_args + ["reply"])),
                        "        if (_hidl_encoded != ::android::INVALID_OPERATION) {",
                        "            return _hidl_encoded;", "        }", "    }",
                        "    bool _hidl_callbackCalled = false;",
                        "    auto _hidl_cb = [&](%s) {" % ", ".join(params),
                        "        if (_hidl_callbackCalled) {",
                        '            ALOGE("%s: _hidl_cb called a second time, but must be called once.");'
                        % method,
                        "            _hidl_err = ::android::UNKNOWN_ERROR;",
                        "            return;", "        }",
                        "        _hidl_callbackCalled = true;"]
                out += self.chain([self.write(t, "_hidl_out_%s" % r, "(*reply)")
                                   for r, t in results], "        ")
                out += ["    };",
                        "    %s::Return<void> _hidl_ret = impl->%s(%s);"
                        % (NS_HW, method, ", ".join(call_args + ["_hidl_cb"])),
                        "    if (!_hidl_ret.isOk()) {",
                        "        return _hidl_ret.getStatus().transactionError() != ::android::OK",
                        "                ? _hidl_ret.getStatus().transactionError()",
                        "                : ::android::UNKNOWN_ERROR;", "    }",
                        "    if (!_hidl_callbackCalled) {",
                        '        ALOGE("%s: _hidl_cb not called, but must be called once.");' % method,
                        "        return ::android::UNKNOWN_ERROR;", "    }",
                        "    return _hidl_err;", "}", ""]
                continue
            out += ["    %s _hidl_ret = impl->%s(%s);" % (self.return_type(results), method,
                                                         ", ".join(call_args)),
                    "    if (!_hidl_ret.isOk()) {",
                    "        return _hidl_ret.getStatus().transactionError() != ::android::OK",
                    "                ? _hidl_ret.getStatus().transactionError()",
                    "                : ::android::UNKNOWN_ERROR;", "    }"]
            if results:
                r, t = results[0]
                out.append("    %s _hidl_out_%s = _hidl_ret;" % (self.cpp(t), r))
                out += ["    " + line for line in self.write(t, "_hidl_out_%s" % r, "(*reply)")]
            else:
                out.append("    (void)reply;")
            out += ["    return _hidl_err;", "}", ""]
        return out


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    content = content.rstrip("\n") + "\n"
    if os.path.exists(path):
        with open(path, encoding="utf-8") as handle:
            if handle.read() == content:
                return
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(content)


def main(argv):
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--out", required=True, help="directory to write into")
    arguments.add_argument("--hashes", help="the current.txt that records released hashes")
    arguments.add_argument("hal", nargs="+", help="the package's .hal files")
    options = arguments.parse_args(argv)

    package = Package()
    names = []
    try:
        for path in options.hal:
            parse_file(path, package)
            names.append(os.path.splitext(os.path.basename(path))[0])
        enum_bases = resolve(package)
        declared = [name for name, _ in package.interfaces]
        for name in names:
            if name != "types" and name not in declared:
                raise HalError("%s.hal must declare the interface %s" % (name, name))
        hashes = {}
        if options.hashes:
            hashes = read_hashes(options.hashes)
            fqname = "%s@%d.%d" % ((package.name,) + package.version)
            check_frozen(options.hal, fqname, hashes, options.hashes)
    except (HalError, OSError) as error:
        print("hidl-gen: %s" % error, file=sys.stderr)
        return 1

    gen = Gen(package, enum_bases, hashes)
    headers = os.path.join(options.out, gen.include_dir)
    sources = os.path.join(options.out, "src", gen.fqname)
    write_if_changed(os.path.join(headers, "types.h"), gen.types_h())
    write_if_changed(os.path.join(headers, "hwtypes.h"), gen.hwtypes_h())
    write_if_changed(os.path.join(sources, "types.cpp"), gen.types_cpp())
    for name, methods in package.interfaces:
        short = gen.short(name)
        write_if_changed(os.path.join(headers, "%s.h" % name), gen.interface_h(name, methods))
        write_if_changed(os.path.join(headers, "BnHw%s.h" % short), gen.bn_h(name, methods))
        write_if_changed(os.path.join(headers, "BpHw%s.h" % short), gen.bp_h(name, methods))
        write_if_changed(os.path.join(sources, "%sAll.cpp" % name), gen.all_cpp(name, methods))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
