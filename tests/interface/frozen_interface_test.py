"""The released package passes the platform's interface compiler, and its hashes are the ones
interface/current.txt records, so that a changed .hal file (even two methods swapped) fails.

Usage: frozen_interface_test.py <source dir> <our generator>. The platform's compiler `hidl-gen`
must be installed (scripts/setup does it); without it every test fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(2) if len(sys.argv) > 2 else "tools/hidl-gen/hidl_gen.py"
SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else ".")

PACKAGE = "vendor.nuvora.hardware.nms@1.0"
BASE_PACKAGE = "android.hidl.base@1.0"


def compiler(root, language, package):
    """Runs the platform's compiler on the interface/ tree under root, from another directory,
    with only this tree's package roots."""
    command = [shutil.which("hidl-gen") or "hidl-gen", "-R", "-p", root,
               "-r", "vendor.nuvora.hardware.nms:interface",
               "-r", "android.hidl:interface/android/hidl",
               "-L" + language, package]
    return subprocess.run(command, capture_output=True, text=True, cwd=tempfile.gettempdir())


def recorded(path):
    """The hash lines of a current.txt, comments and blank lines left out."""
    with open(path, encoding="utf-8") as handle:
        lines = [line.split("#", 1)[0].strip() for line in handle]
    return [line for line in lines if line]


class FrozenInterfaceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("hidl-gen") is None:
            raise RuntimeError("hidl-gen is not installed: the frozen interface cannot be "
                               "checked; scripts/setup installs it (Debian package hidl-gen)")

    def released(self):
        """(package, its recorded lines) for every package that a current.txt lists."""
        packages = {}
        for current in ("interface/current.txt", "interface/android/hidl/current.txt"):
            for line in recorded(os.path.join(SOURCE_DIR, current)):
                package = line.split()[-1].split("::")[0]
                packages.setdefault(package, []).append(line)
        self.assertIn(PACKAGE, packages)
        self.assertIn(BASE_PACKAGE, packages)
        return packages

    def test_released_packages_pass_the_compilers_check(self):
        for package in self.released():
            with self.subTest(package):
                result = compiler(SOURCE_DIR, "check", package)
                self.assertEqual(0, result.returncode, result.stderr)

    def test_hashes_are_the_recorded_ones(self):
        for package, lines in self.released().items():
            with self.subTest(package):
                result = compiler(SOURCE_DIR, "hash", package)
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual(lines, result.stdout.splitlines())

    def test_generator_refuses_a_record_it_cannot_read(self):
        with tempfile.TemporaryDirectory() as root:
            current = os.path.join(root, "current.txt")
            with open(current, "w", encoding="utf-8") as handle:
                handle.write("# comment\n\n0123 %s::INms\n" % PACKAGE)
            files = [os.path.join(SOURCE_DIR, "interface", "1.0", name)
                     for name in ("types.hal", "INms.hal", "INmsCallbacks.hal")]
            result = subprocess.run([sys.executable, GENERATOR, "--out", os.path.join(root, "out"),
                                     "--hashes", current] + files, capture_output=True, text=True)
            self.assertEqual(1, result.returncode, result.stderr)
            self.assertIn("current.txt:3: expected", result.stderr)

    def test_swapped_methods_are_refused_by_both_compilers(self):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(os.path.join(SOURCE_DIR, "interface"), os.path.join(root, "interface"),
                            ignore=shutil.ignore_patterns("CMakeLists.txt"))
            hal = os.path.join(root, "interface", "1.0", "INms.hal")
            with open(hal, encoding="utf-8") as handle:
                text = handle.read()
            first = "    hasDecCP() generates (bool hasDecCP);\n"
            second = "    isMonoInternalSpeaker() generates (bool isMono);\n"
            self.assertIn(first + "\n" + second, text)
            with open(hal, "w", encoding="utf-8") as handle:
                handle.write(text.replace(first + "\n" + second, second + "\n" + first))

            result = compiler(root, "check", PACKAGE)
            self.assertNotEqual(0, result.returncode)
            self.assertIn("does not match hash on record", result.stderr)

            files = [os.path.join(root, "interface", "1.0", name)
                     for name in ("types.hal", "INms.hal", "INmsCallbacks.hal")]
            result = subprocess.run(
                [sys.executable, GENERATOR, "--out", os.path.join(root, "out"), "--hashes",
                 os.path.join(root, "interface", "current.txt")] + files,
                capture_output=True, text=True)
            self.assertEqual(1, result.returncode, result.stderr)
            self.assertIn("a released interface is never changed", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(root, "out")))


if __name__ == "__main__":
    unittest.main()
