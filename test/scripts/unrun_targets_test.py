#!/usr/bin/env python3
"""The list of executables the sanitized tree need not build, on a small tree of its own:
tests with and without the command ctest reports (a new tree has built nothing yet)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1)


class UnrunTargetsTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.TemporaryDirectory()
        self.build = os.path.realpath(self.tree.name)
        os.makedirs(os.path.join(self.build, "t"))
        self.exe = lambda name: os.path.join(self.build, "t", name)
        # Both test files of the tree, as CMake writes them.
        lines = [
            'add_test([=[Unit]=] "%s")' % self.exe("Unit"),
            'set_tests_properties([=[Unit]=] PROPERTIES  LABELS "qt" _BACKTRACE_TRIPLES "x")',
            'add_test([=[UnitGL]=] "/usr/bin/xvfb-run" "-a" "-s" "-screen 0 1280x1024x24" "%s" "one")'
            % self.exe("Unit"),
            'add_test([=[Screen]=] "/usr/bin/xvfb-run" "-a" "%s" "a \\"quoted\\" case")' % self.exe("Screen"),
            'add_test([=[App]=] "%s")' % self.exe("App"),
        ]
        with open(os.path.join(self.build, "t", "CTestTestfile.cmake"), "w") as testfile:
            testfile.write("\n".join(lines) + "\n")
        with open(os.path.join(self.build, "CTestTestfile.cmake"), "w") as testfile:
            testfile.write('subdirs("t")\n')

    def tearDown(self):
        self.tree.cleanup()

    def unbuilt(self, tests):
        # ctest leaves the command out of a test whose executable does not exist (None).
        listing = {"kind": "ctestInfo", "tests": [
            dict({"name": name, "properties": [{"name": "LABELS", "value": labels}]},
                 **({"command": command} if command is not None else {}))
            for name, command, labels in tests]}
        result = subprocess.run(
            [sys.executable, SCRIPT, self.build, "^(app|screens)$", "^AppProcessTest$"],
            input=json.dumps(listing), capture_output=True, text=True, check=True)
        return result.stdout.strip()

    def test_built_tree(self):
        self.assertEqual(self.unbuilt([
            ("Unit", [self.exe("Unit")], ["qt"]),
            ("UnitGL", ["/usr/bin/xvfb-run", "-a", self.exe("Unit"), "one"], ["qt", "screens"]),
            ("Screen", ["/usr/bin/xvfb-run", "-a", self.exe("Screen")], ["screens"]),
            ("App", [self.exe("App")], ["app"]),
        ]), "App;Screen")

    def test_new_tree_reads_the_test_files(self):
        # ctest gives no command for a test whose executable does not exist yet: the
        # executable a kept test runs stays built although a left-out test wraps it too.
        self.assertEqual(self.unbuilt([
            ("Unit", None, ["qt"]),
            ("UnitGL", ["/usr/bin/xvfb-run", "-a", self.exe("Unit"), "one"], ["qt", "screens"]),
            ("Screen", ["/usr/bin/xvfb-run", "-a", self.exe("Screen")], ["screens"]),
            ("App", None, ["app"]),
        ]), "App;Screen")

    def test_unknown_command_keeps_everything(self):
        self.assertEqual(self.unbuilt([
            ("Elsewhere", None, ["qt"]),
            ("Screen", ["/usr/bin/xvfb-run", "-a", self.exe("Screen")], ["screens"]),
        ]), "")

    def test_escaped_arguments(self):
        # The screen test's last argument holds quotes CMake escapes.
        self.assertEqual(self.unbuilt([("Screen", None, ["qt"]), ("App", None, ["app"])]), "App")


if __name__ == "__main__":
    unittest.main()
