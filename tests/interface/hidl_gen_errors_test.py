"""The generator refuses .hal files it cannot translate faithfully, with a message and status 1."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1) if len(sys.argv) > 1 else "tools/hidl-gen/hidl_gen.py"


def run(files):
    with tempfile.TemporaryDirectory() as directory:
        paths = []
        for name, text in files.items():
            path = os.path.join(directory, name)
            with open(path, "w", encoding="utf-8") as handle:
                handle.write(text)
            paths.append(path)
        return subprocess.run([sys.executable, GENERATOR, "--out", os.path.join(directory, "out")]
                              + paths, capture_output=True, text=True)


class GeneratorErrorsTest(unittest.TestCase):
    CASES = [
        ("unknown type", "struct S { Missing field; };", "unknown type Missing"),
        ("duplicate type", "struct S { int32_t a; }; struct S { int32_t b; };",
         "S is declared twice"),
        ("enum value too large", "enum E : uint8_t { A = 256 };", "does not fit uint8_t"),
        ("enum without integer base", "enum E : string { A };", "needs an integer base"),
        ("one-way method", "interface IFoo { oneway f(); };", "one-way"),
        ("struct containing itself", "struct S { S inner; };", "contains itself"),
        ("foreign import", "import android.hidl.foo@1.0::IFoo;", "same package"),
        ("bad character", "struct S { int32_t a$; };", "unexpected character"),
    ]

    def test_bad_definitions_are_refused(self):
        for name, body, message in self.CASES:
            with self.subTest(name):
                result = run({"types.hal": "package test.bad@1.0;\n" + body + "\n"})
                self.assertEqual(1, result.returncode, result.stderr)
                self.assertIn(message, result.stderr)

    def test_interface_file_must_declare_its_interface(self):
        result = run({"types.hal": "package test.bad@1.0;\n",
                      "IFoo.hal": "package test.bad@1.0;\ninterface IBar { f(); };\n"})
        self.assertEqual(1, result.returncode)
        self.assertIn("IFoo.hal must declare the interface IFoo", result.stderr)

    def test_files_of_two_packages_are_refused(self):
        result = run({"types.hal": "package test.one@1.0;\n",
                      "IFoo.hal": "package test.two@1.0;\ninterface IFoo { f(); };\n"})
        self.assertEqual(1, result.returncode)
        self.assertIn("one package", result.stderr)


if __name__ == "__main__":
    unittest.main()
